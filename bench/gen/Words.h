// Word lists for generated text. Every character maps to CP932 and back unchanged (no wave
// dash, minus sign or other characters whose CP932 mapping differs between converters).
#pragma once

// Written form and reading of one name, kept together so that a single draw gives both and they
// match.
struct NamePair {
    const char* pszKanji;
    const char* pszKana;
};

// Pick takes a random number modulo the array length, so adding or removing an entry in a list can
// change the document that a given seed produces.
const NamePair kSurnames[] = {
    {"佐藤", "サトウ"},     {"鈴木", "スズキ"},   {"高橋", "タカハシ"}, {"田中", "タナカ"},
    {"伊藤", "イトウ"},     {"渡辺", "ワタナベ"}, {"山本", "ヤマモト"}, {"中村", "ナカムラ"},
    {"小林", "コバヤシ"},   {"加藤", "カトウ"},   {"吉田", "ヨシダ"},   {"山田", "ヤマダ"},
    {"佐々木", "ササキ"},   {"山口", "ヤマグチ"}, {"松本", "マツモト"}, {"井上", "イノウエ"},
    {"木村", "キムラ"},     {"林", "ハヤシ"},     {"清水", "シミズ"},   {"斎藤", "サイトウ"},
    {"長谷川", "ハセガワ"}, {"近藤", "コンドウ"}, {"石川", "イシカワ"}, {"前田", "マエダ"},
};

const NamePair kGivenNames[] = {
    {"太郎", "タロウ"},   {"花子", "ハナコ"}, {"一郎", "イチロウ"}, {"美咲", "ミサキ"},
    {"健太", "ケンタ"},   {"陽菜", "ヒナ"},   {"大輔", "ダイスケ"}, {"さくら", "サクラ"},
    {"翔太", "ショウタ"}, {"結衣", "ユイ"},   {"蓮", "レン"},       {"葵", "アオイ"},
    {"直樹", "ナオキ"},   {"由美", "ユミ"},   {"拓也", "タクヤ"},   {"恵子", "ケイコ"},
};

const char* const kCities[] = {
    "東京都千代田区",     "大阪府大阪市北区",   "北海道札幌市中央区", "愛知県名古屋市中区",
    "福岡県福岡市博多区", "京都府京都市左京区", "神奈川県横浜市西区", "兵庫県神戸市中央区",
    "宮城県仙台市青葉区", "広島県広島市中区",   "新潟県新潟市中央区", "沖縄県那覇市",
};

// These serve as element text and also as attribute values, which are written unencoded, so no
// entry may hold a double quote, & or <. An entry must not begin or end with a blank either, since
// values built from it have to survive trimming unchanged.
const char* const kWords[] = {
    "会議",     "資料",     "確認",         "予定",     "変更",   "連絡", "お願い",   "します",
    "本日",     "明日",     "担当",         "部署",     "新規",   "登録", "完了",     "未定",
    "保留",     "重要",     "データ",       "サーバー", "テスト", "計画", "報告",     "見積",
    "請求書",   "納品",     "在庫",         "出荷",     "顧客",   "営業", "開発",     "品質",
    "管理",     "手順",     "設定",         "更新",     "削除",   "追加", "検索",     "一覧",
    "の",       "を",       "に",           "は",       "が",     "で",   "と",       "から",
    "まで",     "について", "ください",     "です",     "ました", "東京", "大阪",     "名古屋",
    "ファイル", "システム", "ネットワーク", "日本語",   "文字列", "漢字", "ひらがな", "カタカナ",
};

// Written as attribute values, so these too must stay free of markup characters.
const char* const kKinds[] = {"member", "guest", "staff", "partner", "vendor", "admin"};
const char* const kStates[] = {"active", "inactive", "pending", "closed", "suspended"};
const char* const kTags[] = {"新規", "重要", "至急", "確認済", "保留中", "要連絡", "VIP", "定期"};

// Names must be unique and must not include "id", which Attrs writes itself before it draws from
// here; a repeated name would make the tag invalid. At least 8 entries are needed, because Attrs
// draws its count between 8 and the array length.
const char* const kAttrNames[] = {
    "code", "label", "type", "group", "owner", "region", "lang",  "unit",
    "min",  "max",   "step", "color", "width", "height", "x",     "y",
    "z",    "order", "flag", "mode",  "level", "rank",   "ref",   "src",
    "dst",  "key",   "ver",  "rev",   "state", "memo",   "title", "alias",
};

// Fragments of the "text" shape; markup characters in them become entities when written.
const char* const kMarkupBits[] = {
    "<p class=\"note\">", "</p>",       "A & B",          "x < y",    "y > z",
    "'quoted'",           "\"double\"", "<br/>",          "&",        "R&D",
    "<tag attr='v'>",     "it's",       "1 < 2 && 3 > 2", "「引用」", "<!-- -->",
};

// No markup characters here, so these pieces reach the document without any entity.
const char* const kAsciiBits[] = {
    "The quick brown fox", "jumps over",      "the lazy dog",  "lorem ipsum",
    "dolor sit amet",      "version 1.2.3",   "see section 4", "error code 0x1F",
    "path/to/file.txt",    "user@example.jp",
};
