// The common tag in one pass, on its own: the reading the cursor does as it cuts a tag item.
#include "reader/ItemCursor.h"
#include "reader/TagReader.h"
#include "tree/TagAttrMerge.h"

using vorn::FindByteAt;

bool CVornTagReader::ReadSimpleTag(std::string_view item, TagForm& form,
                                   vorn::AttrSpanList& attrs) {
    attrs.clear();
    const size_t n = item.size();
    if (n < 3 || item[0] != '<' || item[n - 1] != '>') return false;
    // The only ">" may be the last byte; the cursor then cuts the whole item as one tag.
    if (FindByteAt(item, '>', 0) != n - 1) return false;
    CItemCursor cursor(item.data(), n);
    std::string_view cut;
    CItemCursor::TagRead read;
    if (cursor.NextRead(cut, read, attrs) != CItemCursor::Kind::kTag || !read.bRead) {
        attrs.clear();
        return false;
    }
    form = read.form;
    return true;
}
