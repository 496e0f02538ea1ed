// TagOut: the children of a node as indented markup, one line per start tag, leaf element or
// end tag, handed to the sink line by line.
#include "writer/TagWriter.h"

#include "tree/PlainNode.h"
#include "writer/ByteSink.h"
#include "writer/TagRender.h"

using vorn::render::CFieldAccess;
using vorn::render::CTagRender;
using vorn::render::CVirtualAccess;

void CVornTag1::TagOut(CVornTag1* pTag, CVornOut& out, int nDepth) {
    CVornTagWriter::TagOut(*this, pTag, out, nDepth);
}

namespace {

// The slot is CVornTagWriter::TagOut itself: one walk with its own stack stands for the
// recursion, so a tree of any depth is written. A function of its own, so that the field
// access's name table takes no room in the frames of a derived class's recursion.
__attribute__((noinline)) void PlainTagOut(CVornTag1& self, CVornTag1& tag, CVornOut& out,
                                           int nDepth) {
    CVornByteSink sink(CVornByteSink::ETarget::kLines, &out);
    CFieldAccess access;
    CTagRender<CFieldAccess> render(access, sink, CVornTagWriter::PlainCarigOf(self), nullptr);
    render.Start(tag, nDepth);
    render.Walk();
}

}  // namespace

void CVornTagWriter::TagOut(CVornTag1& self, CVornTag1* pTag, CVornOut& out, int nDepth) {
    if (!pTag) return;
    if (vorn::IsPlainNode(self)) {
        PlainTagOut(self, *pTag, out, nDepth);
        return;
    }
    CVornByteSink sink(CVornByteSink::ETarget::kLines, &out);
    // A derived class may have replaced TagOut: each child's children go through the slot.
    CVirtualAccess access(self, true);
    CTagRender<CVirtualAccess> render(access, sink, CarigOf(self), nullptr);
    render.DescendThrough(out);
    render.Start(*pTag, nDepth);
    render.Walk();
}
