// Every message the library records, in one table (UTF-8; stored converted to the system code
// page). A message that ends in " = " is followed by the name it is about.
#pragma once

namespace vorn::msg {

// Loading: markup faults, with their codes.
inline constexpr char kNoTag[] = "タグが存在しません。";                        // ETAG010
inline constexpr char kBadTag[] = "不正なタグが存在します。";                   // ETAG020
inline constexpr char kUnclosed[] = "タグが閉じられていません。タグ名 = ";      // ETAG030
inline constexpr char kMismatch[] = "対応するタグが見つかりません。タグ名 = ";  // ETAG040
inline constexpr char kBeforeFirst[] =
    "タグ開始より前にスペース以外の文字列が存在します。";                               // ETAG050
inline constexpr char kAfterLast[] = "タグ終了後にスペース以外の文字列が存在します。";  // ETAG060
// Nesting deeper than 1,000 levels: ETAG070 when loading, no code when saving.
inline constexpr char kTooDeep[] = "タグの階層が深すぎます。タグ名 = ";

// Loading: failures without a code.
inline constexpr char kNoNode[] = "タグを生成できません。タグ名 = ";
inline constexpr char kNoPath[] = "タグファイルがありません。";
inline constexpr char kNoOpen[] = "タグファイルがオープンできません。";
inline constexpr char kTooLarge[] = "タグファイルが大きすぎます。";
// A tree string type outside 1..3, when loading and when saving.
inline constexpr char kBadStrType[] = "文字コード種別が不正です。";

// Saving: failures without a code.
inline constexpr char kNothingToWrite[] = "タグが生成されていません。";
inline constexpr char kNoOutPath[] = "出力先ファイルパスがありません。";
inline constexpr char kNoOutOpen[] = "出力先ファイルがオープンできません。";
inline constexpr char kBadTagName[] = "タグ名に出力できない文字があります。タグ名 = ";
inline constexpr char kBadAttrName[] = "属性名に出力できない文字があります。属性名 = ";
inline constexpr char kBadAttrValue[] = "属性値に出力できない文字があります。属性名 = ";

}  // namespace vorn::msg
