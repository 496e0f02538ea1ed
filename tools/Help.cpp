// --help and --version.
#include <cstdio>

#include <vorntag/VornTag.h>

#include "Commands.h"
#include "ToolError.h"

namespace vorntool {

namespace {

const char kHelp[] =
    "usage: vorntag                 show what the library does, on a built-in sample\n"
    "       vorntag check FILE...   load each file: 'FILE: ok (...)' or 'FILE: ETAGnnn message'\n"
    "       vorntag tree FILE       the outline: one line per element with attributes and value\n"
    "       vorntag get FILE PATH   print the value PATH selects\n"
    "       vorntag set FILE PATH VALUE [-o OUT]\n"
    "                               change it and write FILE (or OUT) back\n"
    "       vorntag fmt FILE [-o OUT | --in-place] [--to ENC] [--eol crlf|lf|cr|none]\n"
    "                               write FILE back re-indented, to standard output, OUT or\n"
    "                               FILE itself, in another encoding or with other line ends\n"
    "\n"
    "options:\n"
    "  --from ENC       the encoding of FILE: auto (default), sjis, utf8, utf16\n"
    "                   (also utf16le, utf16be)\n"
    "  --to ENC         the encoding to write: sjis, utf8, utf16 (little-endian, no mark);\n"
    "                   default: that of FILE\n"
    "  --eol KIND       line ends to write: crlf, lf, cr, none; default: those of FILE\n"
    "                   (crlf when it has none)\n"
    "  -o, --output OUT write OUT instead of FILE (set) or standard output (fmt)\n"
    "  -i, --in-place   fmt: replace FILE\n"
    "  -h, --help       this text;  -V, --version  the version\n"
    "\n"
    "PATH: name[n]/name[n]/... selects the n-th (from 0; [0] may be left out) child of that\n"
    "name at each level, e.g. settings/window[1]/title; add @attr for an attribute:\n"
    "settings/window[1]@id. Declarations are children too: xml@encoding.\n"
    "\n"
    "--from auto: a UTF-8 or UTF-16 byte-order mark decides; else UTF-16 when the zero bytes\n"
    "show it plainly; else UTF-8 when the bytes are valid UTF-8; else Shift-JIS (CP932).\n"
    "Output for people is UTF-8. The tree holds text in CP932 when Shift-JIS is read or\n"
    "written, else in UTF-8, so that no character is lost; a character that Shift-JIS cannot\n"
    "hold stops the command instead of becoming '?'. A failed write leaves no partial file\n"
    "and the old file as it was.\n"
    "\n"
    "exit status: 0 success, 1 markup or path error, 2 wrong usage, 3 file error\n";

}  // namespace

int RunHelp() {
    fputs(kHelp, stdout);
    return kExitOk;
}

int RunVersion() {
    printf("vorntag %d.%d.%d (VornTAG library)\n", VORNTAG_VERSION_MAJOR, VORNTAG_VERSION_MINOR,
           VORNTAG_VERSION_PATCH);
    return kExitOk;
}

}  // namespace vorntool
