#include "Profile.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "FileOps.h"
#include "Subject.h"

namespace {

double Once(CSubject& s, const std::string& op, const FileCase& fc, const std::string& text) {
    if (op == "load") return s.LoadFile(fc.path);
    if (op == "loadstring") return s.LoadString(text);
    if (op == "save") return s.SaveFile(fc.path + ".profile-out.xml");
    if (op == "savestring") return s.SaveString();
    if (op == "free") return s.LoadFile(fc.path) < 0 ? -1 : s.Free();
    return -1;
}

}  // namespace

int RunProfile(const BenchOptions& opt) {
    FileCase fc{"", opt.childPath, opt.nChildStrType, opt.bChildUtf16, opt.bChildUtf8CodePage};
    std::vector<std::unique_ptr<CSubject>> subjects = MakePeerSubjects();
    subjects.push_back(MakeVornTagSubject());
    const std::string& op = opt.profileOp;
    std::string text;
    if (op == "loadstring" && !ReadWholeFile(fc.path, text)) return 1;
    for (auto& s : subjects) {
        if (opt.childSubject != s->Name()) continue;
        if (!s->Supports(fc)) return 3;
        s->SetCase(fc);
        if ((op == "save" || op == "savestring") && s->LoadFile(fc.path) < 0) return 1;
        double dTotal = 0;
        for (int i = 0; i < opt.nProfileRepeats; ++i) {
            double t = Once(*s, op, fc, text);
            if (t < 0) {
                fprintf(stderr, "%s %s: %s\n", s->Name(), op.c_str(), s->Error().c_str());
                return 1;
            }
            dTotal += t;
        }
        printf("%s %s x%d: %.3f s in the operation\n", s->Name(), op.c_str(), opt.nProfileRepeats,
               dTotal);
        return 0;
    }
    return 4;
}
