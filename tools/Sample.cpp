// The embedded sample: a declaration, attributes, nested elements and Japanese text.
#include "Sample.h"

namespace vorntool {

const char kSampleDocument[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<settings>\n"
    "    <window id=\"main\">\n"
    "        <title>メインウィンドウ</title>\n"
    "        <size width=\"800\" height=\"600\"/>\n"
    "    </window>\n"
    "    <window id=\"log\">\n"
    "        <title>ログ &amp; 履歴</title>\n"
    "    </window>\n"
    "    <user>\n"
    "        <name>山田 太郎</name>\n"
    "        <language>日本語</language>\n"
    "    </user>\n"
    "</settings>\n";

const char kSamplePath[] = "settings/window[1]/title";
const char kSampleNewValue[] = "操作ログ";

}  // namespace vorntool
