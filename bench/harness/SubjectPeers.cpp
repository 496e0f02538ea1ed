// The peers: pugixml and tinyxml2, when this build found them. A Shift-JIS file is given to
// them as it is, read as UTF-8 (they do not decode Shift-JIS; the markup bytes are ASCII, so
// they build the same tree at their UTF-8 speed). pugixml decodes UTF-16LE itself; tinyxml2
// reads no UTF-16 and sits those cases out.
#include <functional>
#include <vector>

#include "FileOps.h"
#include "Subject.h"
#include "Timing.h"

#ifdef VORNTAG_BENCH_HAVE_PUGIXML
#include <pugixml.hpp>
#endif
#ifdef VORNTAG_BENCH_HAVE_TINYXML2
#include <tinyxml2.h>
#endif

namespace {

// Times fn, which reports success.
double Timed(const std::function<bool()>& fn) {
    // Only fn lies between the two clock readings. What a caller does before the call, such as
    // dropping the old tree, is left out of the figure.
    double t0 = NowSeconds();
    bool ok = fn();
    double t = NowSeconds() - t0;
    // The clock is monotonic, so a real duration is not negative and -1 can stand for failure.
    return ok ? t : -1;
}

#ifdef VORNTAG_BENCH_HAVE_PUGIXML
// Collects the output of xml_document::save in memory. pugixml may hand over one document in
// several pieces, so write() has to append.
class CStringWriter : public pugi::xml_writer {
  public:
    void write(const void* data, size_t size) override {
        m_str.append(static_cast<const char*>(data), size);
    }
    std::string m_str;
};

// Holds one document from a load until the next load or Free(); the saves and CountNodes() work on
// it. SetCase() must come before the load, because the encoding it picks applies to both loads and
// to the file saves.
class CPugiSubject : public CSubject {
  public:
    const char* Name() const override { return "pugixml"; }
    bool Supports(const FileCase&) const override { return true; }
    void SetCase(const FileCase& fc) override {
        m_eEncoding = fc.bUtf16 ? pugi::encoding_utf16_le : pugi::encoding_utf8;
    }

    double LoadFile(const std::string& path) override {
        // The old tree is destroyed and the new document made before the timing starts, so neither
        // is charged to the load.
        Free();
        m_pDoc.reset(new pugi::xml_document);
        return Check(Timed([&] {
            // The full result is kept, not just its success, because Check() takes the error
            // description from it.
            m_result = m_pDoc->load_file(path.c_str(), kParse, m_eEncoding);
            return static_cast<bool>(m_result);
        }));
    }
    double LoadString(const std::string& text) override {
        Free();
        m_pDoc.reset(new pugi::xml_document);
        return Check(Timed([&] {
            // load_buffer works on its own copy of the text, so the caller can parse the same
            // string again in the next run.
            m_result = m_pDoc->load_buffer(text.data(), text.size(), kParse, m_eEncoding);
            return static_cast<bool>(m_result);
        }));
    }
    double SaveFile(const std::string& path) override {
        // Without a tree the save fails at once and leaves the error text as it was.
        if (!m_pDoc) return -1;
        return Timed([&] {
            // Files are indented by four spaces and written back in the encoding of the case, so a
            // UTF-16LE case is saved as UTF-16LE.
            return m_pDoc->save_file(path.c_str(), "    ", pugi::format_default, m_eEncoding);
        });
    }
    double SaveFileDurably(const std::string& path) override {
        if (!m_pDoc) return -1;
        return Timed([&] {
            // The callback writes to the temporary name it is given, not to path. The time covers
            // the whole of SaveDurably, not just pugixml's part.
            return SaveDurably(path, [&](const std::string& temp) {
                return m_pDoc->save_file(temp.c_str(), "    ", pugi::format_default, m_eEncoding);
            });
        });
    }
    double SaveString() override {
        if (!m_pDoc) return -1;
        // write() appends, so without this reset each run would add its output to that of the run
        // before.
        m_writer.m_str = std::string();
        return Timed([&] {
            // The string is unindented and in UTF-8 whatever the case's encoding. save() returns
            // no status, hence the fixed true.
            m_pDoc->save(m_writer, "", pugi::format_raw, pugi::encoding_utf8);
            return true;
        });
    }
    double Free() override {
        // The saved string goes before the clock starts, so the figure is that of the tree alone.
        m_writer.m_str = std::string();
        return Timed([&] {
            m_pDoc.reset();
            return true;
        });
    }
    size_t CountNodes() override {
        if (!m_pDoc) return 0;
        size_t n = 0;
        // An explicit stack instead of recursion keeps deep documents from using up the call
        // stack. The document node is the start and is not counted: a declaration and
        // <a><b/>text</a> give 3.
        std::vector<pugi::xml_node> stack{*m_pDoc};
        while (!stack.empty()) {
            pugi::xml_node node = stack.back();
            stack.pop_back();
            for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
                // Text, comments and the like are neither counted nor followed; they have no
                // children, so no element is missed.
                if (c.type() != pugi::node_element && c.type() != pugi::node_declaration) continue;
                ++n;
                stack.push_back(c);
            }
        }
        return n;
    }
    size_t SavedStringBytes() const override { return m_writer.m_str.size(); }
    const std::string& Error() const override { return m_strError; }

  private:
    // pugixml's default flags drop the XML declaration. tinyxml2 keeps it, so without the extra
    // flag the two node counts would differ.
    static const unsigned kParse = pugi::parse_default | pugi::parse_declaration;

    double Check(double t) {
        // Runs after the clock has stopped, so building the message does not count as load time.
        if (t < 0) m_strError = std::string("load failed: ") + m_result.description();
        return t;
    }

    std::unique_ptr<pugi::xml_document> m_pDoc;
    pugi::xml_parse_result m_result;
    pugi::xml_encoding m_eEncoding = pugi::encoding_utf8;
    CStringWriter m_writer;
    std::string m_strError;
};
#endif

#ifdef VORNTAG_BENCH_HAVE_TINYXML2
// Follows the same life cycle as the pugixml subject, but the saved string stays inside the
// printer that made it, so the printer is kept as a member.
class CTinySubject : public CSubject {
  public:
    const char* Name() const override { return "tinyxml2"; }
    bool Supports(const FileCase& fc) const override { return !fc.bUtf16; }
    // Nothing to choose: tinyxml2 takes its input as UTF-8, and UTF-16 cases are refused by
    // Supports().
    void SetCase(const FileCase&) override {}

    double LoadFile(const std::string& path) override {
        Free();
        m_pDoc.reset(new tinyxml2::XMLDocument);
        return Check(
            Timed([&] { return m_pDoc->LoadFile(path.c_str()) == tinyxml2::XML_SUCCESS; }));
    }
    double LoadString(const std::string& text) override {
        Free();
        m_pDoc.reset(new tinyxml2::XMLDocument);
        return Check(Timed(
            [&] { return m_pDoc->Parse(text.data(), text.size()) == tinyxml2::XML_SUCCESS; }));
    }
    double SaveFile(const std::string& path) override {
        if (!m_pDoc) return -1;
        // The false asks for the indented form rather than the compact one, in line with pugixml's
        // indented files.
        return Timed(
            [&] { return m_pDoc->SaveFile(path.c_str(), false) == tinyxml2::XML_SUCCESS; });
    }
    double SaveFileDurably(const std::string& path) override {
        if (!m_pDoc) return -1;
        return Timed([&] {
            return SaveDurably(path, [&](const std::string& temp) {
                return m_pDoc->SaveFile(temp.c_str(), false) == tinyxml2::XML_SUCCESS;
            });
        });
    }
    double SaveString() override {
        if (!m_pDoc) return -1;
        // The printer of the last run is destroyed outside the timing; the new one is made inside
        // it, as its buffer is part of the cost of saving.
        m_pPrinter.reset();
        return Timed([&] {
            // With no FILE the printer writes to memory, and true selects the compact form.
            m_pPrinter.reset(new tinyxml2::XMLPrinter(nullptr, true));
            m_pDoc->Print(m_pPrinter.get());
            return true;
        });
    }
    double Free() override {
        m_pPrinter.reset();
        return Timed([&] {
            m_pDoc.reset();
            return true;
        });
    }
    size_t CountNodes() override {
        if (!m_pDoc) return 0;
        size_t n = 0;
        std::vector<const tinyxml2::XMLNode*> stack{m_pDoc.get()};
        while (!stack.empty()) {
            const tinyxml2::XMLNode* node = stack.back();
            stack.pop_back();
            for (const tinyxml2::XMLNode* c = node->FirstChild(); c; c = c->NextSibling()) {
                // Both casts return null for other kinds of node, so this counts the same kinds as
                // the pugixml subject.
                if (!c->ToElement() && !c->ToDeclaration()) continue;
                ++n;
                stack.push_back(c);
            }
        }
        return n;
    }
    size_t SavedStringBytes() const override {
        // CStrSize() includes the terminating zero: for "<a/>" it is 5 and the result 4. Before
        // the first save the size is 0.
        return m_pPrinter ? static_cast<size_t>(m_pPrinter->CStrSize() - 1) : 0;
    }
    const std::string& Error() const override { return m_strError; }

  private:
    double Check(double t) {
        // m_pDoc is set here, since both loads create the document just before they call this.
        if (t < 0) m_strError = std::string("load failed: ") + m_pDoc->ErrorStr();
        return t;
    }

    std::unique_ptr<tinyxml2::XMLDocument> m_pDoc;
    std::unique_ptr<tinyxml2::XMLPrinter> m_pPrinter;
    std::string m_strError;
};
#endif

}  // namespace

// The order is that of PeerNames(). A build with neither library gets an empty vector.
std::vector<std::unique_ptr<CSubject>> MakePeerSubjects() {
    std::vector<std::unique_ptr<CSubject>> peers;
#ifdef VORNTAG_BENCH_HAVE_PUGIXML
    peers.push_back(std::make_unique<CPugiSubject>());
#endif
#ifdef VORNTAG_BENCH_HAVE_TINYXML2
    peers.push_back(std::make_unique<CTinySubject>());
#endif
    return peers;
}

// Does not depend on the build macros, so a peer that is not linked still has its name here.
std::vector<std::string> PeerNames() {
    return {"pugixml", "tinyxml2"};
}
