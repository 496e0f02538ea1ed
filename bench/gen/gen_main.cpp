// vorntag_gen: writes one benchmark document in UTF-8, Shift-JIS (CP932) and UTF-16LE.
//   vorntag_gen --shape records --size 64M --seed 1 --out DIR/records [--fail-last]
// gives DIR/records.utf8.xml, DIR/records.sjis.xml, DIR/records.utf16le.xml and, with
// --fail-last, DIR/records.fail.utf8.xml whose last closing tag does not match.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "DocShapes.h"
#include "DocWriter.h"
#include "Random.h"
#include "Recode.h"

namespace {

// main copies nWide and nDepth over the defaults of ShapeParams, so for this program the values
// here are the ones that count.
struct Options {
    std::string shape = "records";
    std::string out;
    size_t nBytes = 0;  // 0: the shape's default
    uint64_t nSeed = 1;
    unsigned nWide = 200000;
    unsigned nDepth = 900;
    bool bFailLast = false;
};

void Usage() {
    size_t nCount;
    const ShapeInfo* shapes = ShapeList(nCount);
    fprintf(stderr,
            "usage: vorntag_gen --shape NAME --out PREFIX [--size N[K|M]] [--seed N]\n"
            "                   [--children N] [--depth N] [--fail-last]\n"
            "shapes:\n");
    for (size_t i = 0; i < nCount; ++i)
        fprintf(stderr, "  %-8s %s\n", shapes[i].pszName, shapes[i].pszAbout);
}

// Accepts a decimal number with at most one suffix letter, in steps of 1024: "64M" gives 64 << 20
// = 67108864. "64MB" fails because the end pointer then stops at B, and text without a number
// fails at once.
bool ParseSize(const char* psz, size_t& n) {
    char* end = nullptr;
    unsigned long long v = strtoull(psz, &end, 10);
    if (end == psz) return false;
    if (*end == 'K' || *end == 'k')
        v <<= 10, ++end;
    else if (*end == 'M' || *end == 'm')
        v <<= 20, ++end;
    else if (*end == 'G' || *end == 'g')
        v <<= 30, ++end;
    n = static_cast<size_t>(v);
    return *end == '\0';
}

bool ParseArgs(int argc, char** argv, Options& opt) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
        bool ok = true;
        // The one option without a value, so it is handled before the check that a next argument
        // exists.
        if (arg == "--fail-last") {
            opt.bFailLast = true;
            continue;
        }
        if (!next) return false;
        if (arg == "--shape")
            opt.shape = next;
        else if (arg == "--out")
            opt.out = next;
        else if (arg == "--size")
            ok = ParseSize(next, opt.nBytes);
        else if (arg == "--seed")
            opt.nSeed = strtoull(next, nullptr, 10);
        else if (arg == "--children")
            opt.nWide = static_cast<unsigned>(atoi(next));
        else if (arg == "--depth")
            opt.nDepth = static_cast<unsigned>(atoi(next));
        else
            return false;
        if (!ok) return false;
        ++i;
    }
    // Depth 3 is the smallest at which a chain has a link: one c at level 2 and the leaf at level
    // 3.
    return !opt.out.empty() && opt.nDepth >= 3;
}

bool WriteFile(const std::string& path, const std::string& data) {
    // Binary mode keeps the CR LF pairs and the UTF-16 bytes as they are.
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) {
        perror(path.c_str());
        return false;
    }
    bool ok = fwrite(data.data(), 1, data.size(), f) == data.size();
    // fclose stands first in the condition so that the file is closed even after a short write.
    // Its result counts because buffered data may fail to reach the file only then.
    ok = fclose(f) == 0 && ok;
    if (!ok)
        perror(path.c_str());
    else
        printf("%s %zu\n", path.c_str(), data.size());
    return ok;
}

std::string DeclarationLine(const char* pszEncoding) {
    std::string line;
    CDocWriter doc(line);
    doc.Declaration("xml", CAttrText().Add("version", "1.0").Add("encoding", pszEncoding));
    return line;
}

// The same document with the last character of its last closing tag's name changed, so that a
// load fails only at its very last item.
std::string BreakLastClosingTag(std::string text) {
    // Values have their < encoded, so the last "</" is a real end tag. "</records>" becomes
    // "</recordX>"; a name that already ends in X gets Y, so the tag changes in either case.
    size_t nOpen = text.rfind("</");
    size_t nClose = nOpen == std::string::npos ? nOpen : text.find('>', nOpen);
    if (nClose != std::string::npos && nClose > nOpen + 2)
        text[nClose - 1] = text[nClose - 1] == 'X' ? 'Y' : 'X';
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    if (!ParseArgs(argc, argv, opt)) {
        Usage();
        return 2;
    }
    const ShapeInfo* shape = FindShape(opt.shape);
    if (!shape) {
        Usage();
        return 2;
    }
    ShapeParams params;
    params.nTargetBytes = opt.nBytes ? opt.nBytes : shape->nDefaultBytes;
    params.nWideChildren = opt.nWide;
    params.nDeepLevels = opt.nDepth;

    std::string body;
    // Leaves room for the last element to run past the target. The wide shape has a default target
    // of 0, so it starts with 4 KiB and grows as needed.
    body.reserve(params.nTargetBytes + params.nTargetBytes / 8 + 4096);
    CRandom rnd(opt.nSeed);
    CDocWriter doc(body);
    shape->fn(doc, rnd, params);

    for (const FileEncoding& enc : kFileEncodings) {
        // The body is generated once and shared, so the files differ only in declaration and
        // encoding.
        std::string text = DeclarationLine(enc.pszDeclared) + body;
        std::string path = opt.out + "." + enc.pszSuffix + ".xml";
        std::string encoded, error;
        // UTF-8 text needs no conversion. The broken copy is made in that branch alone, so
        // --fail-last adds just one file.
        if (strcmp(enc.pszIconv, "UTF-8") != 0) {
            if (!RecodeFromUtf8(text, enc.pszIconv, encoded, error)) {
                fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
                return 1;
            }
            text.swap(encoded);
        } else if (opt.bFailLast &&
                   !WriteFile(opt.out + ".fail.utf8.xml", BreakLastClosingTag(text))) {
            return 1;
        }
        if (!WriteFile(path, text)) return 1;
    }
    return 0;
}
