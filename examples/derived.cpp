// derived: a node class that extends the library by overriding one of its hooks. PreEntConv
// converts between entities and characters; this class adds "&copy;" to the five entities the
// library knows, in both directions.
//
//   usage: derived
//
// The hook is a protected virtual operation of the node that loading, saving or SetItemValue
// is called on. So a tree loaded through a CCopyrightTag root decodes "&copy;" in every value,
// and writing through it encodes "©" again; SetItemValue called on a child, which the library
// made as a plain CVornTag1, keeps the plain rule.
#include <vorntag/VornTag.h>

#include <cstdio>

class CCopyrightTag : public CVornTag1 {
  protected:
    int PreEntConv(CString& strText, VORNTAG_ENT eDirection) override {
        // Before the library's own decoding, so "&amp;copy;" still reads as the text "&copy;".
        if (eDirection == VORNTAG_ENT_DECODE) strText.Replace("&copy;", "©");
        int nResult = CVornTag1::PreEntConv(strText, eDirection);
        // After the library's own encoding, so the "&" added here is not encoded again.
        if (eDirection == VORNTAG_ENT_ENCODE) strText.Replace("©", "&copy;");
        return nResult;
    }
};

static const char kText[] = "<doc><note>&copy; 2026 &amp;copy;</note><plain>a &lt; b</plain></doc>";

static void Show(const char* pszWhat, CVornTag1* pRoot) {
    CVornTag1* pDoc = pRoot->Item("doc", 0);
    std::printf("%s: note=\"%s\" plain=\"%s\"\n", pszWhat,
                pDoc->GetItemValue("note", 0).GetString(),
                pDoc->GetItemValue("plain", 0).GetString());
    CString strMarkup;
    pRoot->GetTagString(strMarkup);
    std::printf("%s: written %s\n", pszWhat, strMarkup.GetString());
}

int main() {
    if (!VornSetSystemCodePage("UTF-8")) return 1;

    // A plain tree, from the factory: "&copy;" is no entity of the library and stays as text.
    CVornBaseClass* pObject = nullptr;
    if (!VornTagCreateInstance(CIDTAG_TAG, &pObject)) return 1;
    CVornTag1* pPlain = static_cast<CVornTag1*>(pObject);
    pPlain->Initialize("", VORNTAG_TAGMODE_TAG, 0);
    if (!pPlain->SetTagString(kText)) return 1;
    Show("plain", pPlain);
    pPlain->Release();

    // The derived root is made with new; Release deletes it like any node.
    CVornTag1* pRoot = new CCopyrightTag;
    pRoot->Initialize("", VORNTAG_TAGMODE_TAG, 0);
    if (!pRoot->SetTagString(kText)) {
        pRoot->Release();
        return 1;
    }
    Show("derived", pRoot);

    // SetItemValue decodes with the hook of the node it is called on: the derived root for
    // its own children, the plain rule for a child's children.
    pRoot->AddItem("footer", VORNTAG_TAGMODE_TAG);
    pRoot->SetItemValue("footer", 0, "&copy; set through the root");
    CVornTag1* pDoc = pRoot->Item("doc", 0);
    pDoc->SetItemValue("note", 0, "&copy; set through a plain child");
    std::printf("footer=\"%s\"\n", pRoot->GetItemValue("footer", 0).GetString());
    std::printf("note=\"%s\"\n", pDoc->GetItemValue("note", 0).GetString());
    pRoot->Release();
    return 0;
}
