#pragma once
// The outside sample files (real thread logs and lists) as the parsers take
// them: in Shift_JIS.
#include <string>

#include "shared/Jconvert.h"
#include "support/TestSupport.h"

namespace modeltest {

// Reads the sample file into text, converted to Shift_JIS when it is in
// EUC-JP. False when the samples folder is absent.
inline bool readSampleText(const char* file, bool eucJp, std::string& text)
{
    const std::string path = testsupport::samplePath(file);
    if (path.empty())
        return false;
    text = testsupport::readFile(path);
    if (eucJp)
        text = ConvertJCode(text, JCODE_SJIS);
    return true;
}

}  // namespace modeltest
