// The tool's messages for the library's error records: the place, the code, one English line
// for the code, and the library's own message behind it.
#pragma once

#include <string>

#include <vorntag/VornTag.h>

namespace vorntool {

// "FILE:LINE:COL: CODE english (library message)" for a failed load; without ":LINE:COL"
// when the library records no place, and without the code when there is none.
std::string LoadErrorMessage(const std::string& strPath, const CVornTag1& root);

// The English line for a record of the library (its code, or its message for those that have
// no code), or "" when the tool has none.
std::string EnglishFor(const CVornTag1& node);

// "english (library message)", or the library message alone.
std::string RecordText(const CVornTag1& node);

// The name a message of the library ends with ("... = name"), in UTF-8.
std::string NameInMessage(const CVornTag1& node);
// The same name as the library recorded it, in the system code page.
std::string RawNameInMessage(const CVornTag1& node);

// What a refusal of Write or GetTagString on the tree is about.
enum class ERefusal { Other, AttributeValue, ElementName, AttributeName };
ERefusal RefusalOf(const CVornTag1& node);

}  // namespace vorntool
