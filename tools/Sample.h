// The sample settings document built into the tool for its demonstration (UTF-8).
#pragma once

namespace vorntool {

extern const char kSampleDocument[];

// A path into the sample that the demonstration reads and changes, and the new value.
extern const char kSamplePath[];
extern const char kSampleNewValue[];

}  // namespace vorntool
