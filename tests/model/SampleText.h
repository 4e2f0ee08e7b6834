#pragma once
// The outside sample files (real thread logs and lists) as the parsers take
// them: in Shift_JIS.
#include <cctype>
#include <string>

#include "shared/text/Jconvert.h"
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

// A test name made of a sample's file name: letters and digits kept, any
// other byte "_".
inline std::string sampleTestName(std::string file)
{
    for (char& ch : file)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return file;
}

}  // namespace modeltest
