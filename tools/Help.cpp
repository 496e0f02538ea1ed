// --help, help COMMAND, COMMAND --help and --version.
#include <cstdio>
#include <cstring>

#include <vorntag/VornTag.h>

#include "Commands.h"
#include "ToolError.h"

namespace vorntool {

namespace {

// Prints the tool's usage texts and its version on standard output. The general text stands in one
// string, and a table holds one longer text with an example for each command; RunHelp picks
// between them by the topic it is given, and an empty topic means the general text. Both are fixed
// prose, not built from the option parser or from each other, so a changed command, option,
// default or exit status has to be edited here by hand, often in both places. A topic without a
// table entry ends in a CToolError instead of a return value.
const char kHelp[] =
    "usage: vorntag                 show what the library does, on a built-in sample\n"
    "       vorntag check FILE...   load each file: 'FILE: ok (...)' or where it fails\n"
    "       vorntag lint FILE...    what loads but may not mean what its writer meant\n"
    "       vorntag tree FILE       the outline: one line per element with attributes and value\n"
    "       vorntag get FILE PATH   print the value PATH selects\n"
    "       vorntag set FILE PATH VALUE [--create]\n"
    "                               change a value or an attribute and write FILE back\n"
    "       vorntag add FILE PATH NAME [VALUE] [--attr NAME=VALUE]... [--at N]\n"
    "                               add a child element to the element PATH selects\n"
    "       vorntag rm FILE PATH    remove the element or attribute PATH selects\n"
    "       vorntag edit FILE -e EDIT [-e EDIT]...\n"
    "                               several set/add/rm in order, all or nothing\n"
    "       vorntag fmt FILE [-o OUT | --in-place]\n"
    "                               write FILE re-indented, to standard output, OUT or FILE\n"
    "       vorntag help COMMAND    the usage of one command, with an example\n"
    "\n"
    "options:\n"
    "  --from ENC       the encoding of FILE: auto (default), sjis, utf8, utf16\n"
    "                   (also utf16le, utf16be)\n"
    "  --to ENC         the encoding to write: sjis, utf8, utf16 (= utf16le), utf16be;\n"
    "                   default: that of FILE\n"
    "  --bom yes|no     write a byte-order mark or not; default: as FILE has it\n"
    "  --eol KIND       line ends to write: crlf, lf, cr, none; default: those of FILE\n"
    "                   (crlf when it has none)\n"
    "  --lossy          write even when the output loses content, and say what was lost\n"
    "  -o, --output OUT write OUT instead of FILE (set, add, rm, edit) or standard output\n"
    "                   (fmt); '-' is standard output\n"
    "  -i, --in-place   fmt: replace FILE\n"
    "  -q, --quiet      check, lint: print nothing for good files\n"
    "  -h, --help       this text;  -V, --version  the version\n"
    "\n"
    "FILE '-' is standard input; a command that writes FILE back then writes standard output.\n"
    "PATH: name[n]/name[n]/... selects the n-th (from 0; [0] may be left out) child of that\n"
    "name at each level, e.g. settings/window[1]/title; add @attr for an attribute:\n"
    "settings/window[1]@id. A leading '/' is allowed; '/' alone is the document (add).\n"
    "Declarations are children too: xml@encoding.\n"
    "\n"
    "--from auto: the library's detection: a byte-order mark; UTF-16 from the zero byte\n"
    "beside its first '<'; the declaration's encoding=\"...\" where the bytes fit it; UTF-8\n"
    "when the bytes are well-formed UTF-8; else Shift-JIS (CP932); plain ASCII is UTF-8.\n"
    "Output for people is UTF-8.\n"
    "A command that writes keeps FILE's encoding, byte-order mark, byte order and line ends,\n"
    "and writes nothing (exit 1) when the output would lose content: text beside child\n"
    "elements, invalid byte sequences, characters the output's encoding has no room for,\n"
    "values the library refuses to write. A failed write leaves the old file as it was.\n"
    "\n"
    "exit status: 0 success, 1 markup, path or content error (lint: findings), 2 wrong usage,\n"
    "3 file error\n";

// One row of the help table. Both pointers refer to string literals, which live as long as the
// program, so nothing has to be freed or copied.
struct SCommandHelp {
    // The topic as the user types it, in lower case; it is compared whole, so it must be spelled
    // exactly like the command.
    const char* pszCommand;
    // The complete text, printed as it stands: it needs its own final line feed, since fputs adds
    // none.
    const char* pszText;
};

// The rows follow the order of the commands in the general text, but the lookup does not depend on
// it; with two rows of one name the first would be printed. The loop in RunHelp takes its bounds
// from the array, so a new command needs only a new row and no count to adjust. Adjacent literals
// are joined without a separator, so each line carries its own \n, and a line split over two
// literals must keep the blank between its words. The rows for add, rm and edit show few of the
// options; the rest stand in the general text.
const SCommandHelp kCommandHelp[] = {
    {"check",
     "usage: vorntag check FILE... [-q] [--from ENC]\n"
     "Loads each file and prints 'FILE: ok (encoding, counts, depth)'. A file that does not\n"
     "load gives 'vorntag: FILE:LINE:COL: CODE what (library message)' on standard error.\n"
     "-q prints nothing for good files. Exit 1 when a file does not load, 3 when one cannot\n"
     "be read.\n"
     "\n"
     "example:\n"
     "  vorntag check -q settings.tag || echo broken\n"},
    {"lint",
     "usage: vorntag lint FILE... [-q] [--from ENC]\n"
     "Loads each file and prints 'FILE:LINE:COL: finding', one line each, for what the reader\n"
     "accepts but may not mean what the writer meant: an attribute value with no closing\n"
     "quote (dropped), single-quoted or unquoted values, an attribute given twice (the last\n"
     "wins), text beside child elements (dropped), more than one element at the top level,\n"
     "numeric character references (kept as text), an encoding=\"...\" that does not match the\n"
     "bytes, invalid byte sequences. Exit 0 when nothing is found, 1 when something is.\n"
     "\n"
     "example:\n"
     "  vorntag lint conf/*.tag\n"},
    {"tree",
     "usage: vorntag tree FILE [--from ENC]\n"
     "Prints one line per element, indented two spaces per level, with its attributes and\n"
     "its value; from the second element of a name on, as a path step (window[1]).\n"
     "\n"
     "example:\n"
     "  vorntag tree settings.tag\n"},
    {"get",
     "usage: vorntag get FILE PATH [--from ENC]\n"
     "Prints the value of the element or attribute PATH selects. An element with child\n"
     "elements has no value: that is an error (exit 1), as is a path that selects nothing.\n"
     "\n"
     "example:\n"
     "  vorntag get settings.tag /settings/user@name\n"},
    {"set",
     "usage: vorntag set FILE PATH VALUE [--create] [-o OUT] [--lossy] [--to ENC] [--bom yes|no]\n"
     "                   [--eol KIND]\n"
     "Changes the value of an element or of an attribute and writes FILE back (or OUT) in\n"
     "its form. The value is taken as SetItemValue takes it: trimmed, the five entities\n"
     "decoded. --create adds the attribute when the element does not have it.\n"
     "\n"
     "example:\n"
     "  vorntag set settings.tag settings/window@id main --create\n"},
    {"add",
     "usage: vorntag add FILE PATH NAME [VALUE] [--attr NAME=VALUE]... [--at N] [-o OUT]\n"
     "Adds an element NAME, with its value and attributes, as the last child of the element\n"
     "PATH selects, or at position N (from 0) among its children; PATH '/' is the document.\n"
     "\n"
     "example:\n"
     "  vorntag add settings.tag settings window --attr id=help --at 2\n"},
    {"rm",
     "usage: vorntag rm FILE PATH [-o OUT]\n"
     "Removes the element (with everything in it) or the attribute (PATH@name) PATH selects.\n"
     "\n"
     "example:\n"
     "  vorntag rm settings.tag 'settings/window[1]'\n"},
    {"edit",
     "usage: vorntag edit FILE -e EDIT [-e EDIT]... [-o OUT]\n"
     "Applies several edits in order to one tree and writes it once; when one fails, nothing\n"
     "is written. Each EDIT is 'set PATH VALUE [--create]', 'add PATH NAME [VALUE]\n"
     "[--attr NAME=VALUE]... [--at N]' or 'rm PATH', its words split as a shell splits them\n"
     "(quote a value with blanks).\n"
     "\n"
     "example:\n"
     "  vorntag edit settings.tag -e 'set settings/user@name \"山田 花子\"' -e 'rm "
     "settings/window[1]'\n"},
    {"fmt",
     "usage: vorntag fmt FILE [-o OUT | --in-place] [--from ENC] [--to ENC] [--bom yes|no]\n"
     "                   [--eol crlf|lf|cr|none] [--lossy]\n"
     "Writes FILE back through the library, re-indented, to standard output, to OUT or to\n"
     "FILE itself, in its own form unless --to, --bom or --eol say otherwise.\n"
     "\n"
     "example:\n"
     "  vorntag fmt settings.tag --to utf8 --bom no --eol lf -o settings.utf8.tag\n"},
};

}  // namespace

// Returns the exit status for the caller to pass on. With "" it prints the general text, with
// "get" only the row for that command, and with an unknown word it prints nothing and throws. The
// texts go out through fputs and not as a printf format, so a percent sign added to them later
// would be printed as it is.
int RunHelp(const std::string& strTopic) {
    if (strTopic.empty()) {
        fputs(kHelp, stdout);
        return kExitOk;
    }
    // A linear search is enough for so short a table. The comparison is between a std::string and
    // a C string, so it looks at the characters and not at the pointers; it is case-sensitive, so
    // "get" finds its row and "Get" does not.
    for (const SCommandHelp& help : kCommandHelp) {
        if (strTopic == help.pszCommand) {
            fputs(help.pszText, stdout);
            return kExitOk;
        }
    }
    // Reached only when no row matched, so standard output is still empty here. The topic is
    // quoted in the message to show the user which word was not understood.
    throw CToolError(kExitUsage, "no help for '" + strTopic + "'");
}

// Prints one line such as "vorntag 1.2.3 (VornTAG library)" for the values 1, 2 and 3. Each value
// is printed with %d and so has to be an int; a string or a wider type would not fit the format.
int RunVersion() {
    printf("vorntag %d.%d.%d (VornTAG library)\n", VORNTAG_VERSION_MAJOR, VORNTAG_VERSION_MINOR,
           VORNTAG_VERSION_PATCH);
    return kExitOk;
}

}  // namespace vorntool
