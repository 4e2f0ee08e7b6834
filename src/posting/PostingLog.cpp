/*
 * Turns one posting attempt into log text and keeps the log files, each written whole through
 * writeFileAtomicWithMode for its owner only. AppendPostLogRecord joins the old bytes and
 * FormatPostLogRecord's text. RefreshScrambledPostLog reads the plain log back from disk, so it
 * has to run after the append for its copy to hold the newest record.
 */
#include "posting/PostingLog.h"

#include "platform/files/AtomicFile.h"
#include "platform/files/StringList.h"
#include "shared/files/Scrambler.h"

#include <sys/stat.h>

namespace {

constexpr unsigned kOwnerOnly = 0600;

void addLine(std::string& out, const std::string& line)
{
    out += line;
    out += "\r\n";
}

bool fileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string PostTimeText(TDateTime localTime)
{
    // Minutes are "nn" here because "mm" is taken by the month.
    return formatDateTime("yyyy/mm/dd hh:nn:ss", localTime);
}

std::string FormatPostLogRecord(const PostLogRecord& r)
{
    std::string out;
    addLine(out, std::string(44, '-'));
    addLine(out, "Date   : " + r.postTime);
    addLine(out, "Subject: " + r.subject);
    addLine(out, "URL\t: " + r.url);
    addLine(out, "From   : " + r.name);
    addLine(out, "Mail   : " + r.mail);
    addLine(out, "");
    addLine(out, r.message);
    addLine(out, "");
    return out;
}

bool AppendPostLogRecord(const std::string& path, const PostLogRecord& record)
{
    std::string bytes;
    // A missing file starts an empty log. One that exists but cannot be read must stop here, or
    // the write below would replace all its old records with the new one.
    if (fileExists(path) && !readWholeFile(path, bytes))
        return false;
    // A file that does not end its last line gets the line end first, so the
    // record begins on a line of its own.
    if (!bytes.empty() && bytes.back() != '\n')
        bytes += "\r\n";
    bytes += FormatPostLogRecord(record);
    return writeFileAtomicWithMode(path, bytes, kOwnerOnly);
}

bool RefreshScrambledPostLog(const std::string& confPath, const std::string& password)
{
    const std::string plain = confPath + kPostingLogFile;
    if (password.empty() || !fileExists(plain))
        return true;
    std::string bytes;
    if (!readWholeFile(plain, bytes))
        return false;
    return writeFileAtomicWithMode(confPath + kScrambledPostingLogFile, scrambleBytes(bytes, password), kOwnerOnly);
}

bool SaveNewThreadTranscript(const std::string& path, const StringList& items)
{
    std::string bytes;
    for (const std::string& item : items.lines())
        addLine(bytes, item);
    return writeFileAtomicWithMode(path, bytes, kOwnerOnly);
}
