// Judging a write script's answer page, as a reply on the main network
// (ClassifyReplyAnswer: the page read into a tree, its title, comments and
// the texts the rules look for): a real-sized answer, a plain page as long as
// what is read of an answer, and hostile pages:
// - 100,000 attributes on one element (0.9 MB), and as many as fit in what
//   is read;
// - a written title after 100,000 and after 40,000 unclosed elements;
// - formatting elements cloned again at every paragraph;
// - 10 MB of text;
// - the worst the bound of the parse lets through: blocks nested as deep as
//   it allows, then a bold element and text up to what is read (every
//   character looks through the open elements), and bold elements nested as
//   deep as it allows, each with as many attributes as it allows (every one
//   compared with the others);
// - what the bound lets through without counting it: blocks nested as deep
//   as it allows and closed again, as often as what is read holds; end tags
//   that close nothing, under blocks nested as deep as it allows, up to what
//   is read (each looks through the open elements); end tags that close
//   nothing, each with as many attributes as a tag may bring (every one
//   compared with the others), a line break between them.
// Goal: every page judged within a second, none taking hundreds of MB.
// Besides the time, each case gives the peak resident memory of a child
// process that judged the page once (peak_MB), beside that of one that
// judged an empty page (the program's own, base_MB).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "../tests/posting/HostileAnswerPages.h"
#include "platform/text/Sjis.h"
#include "shared/page/PageReading.h"
#include "posting/PostingAnswers.h"

namespace {

using hostile::repeated;

const std::string& writtenHead()
{
    static const std::string head = utf8ToSjis("<html><head><title>書きこみました。</title></head><body>");
    return head;
}

std::string pageOf(int which)
{
    const std::string title = utf8ToSjis("<title>書きこみました。</title>");
    switch (which) {
    case 0:  // a real-sized answer
        return writtenHead() + utf8ToSjis("書きこみが終わりました。<br><br>画面を切り替えるまでしばらくお待ち下さい。"
                                          "<br><br></body></html>");
    case 1:  // a plain page as long as what is read
        return writtenHead() +
               repeated(utf8ToSjis("<p>名前： <b>名無し</b><br>内容：<br>本文です。<a href=\"../x/\">戻る</a></p>\n"),
                        (kAnswerPageLimit - 200) / 76);
    case 2:
        return writtenHead() + hostile::attributes(100000, true);
    case 3:
        return writtenHead() + hostile::attributes(100000, false, kAnswerPageLimit - writtenHead().size());
    case 4:
        return repeated("<q>", 100000) + title;
    case 5:
        return repeated("<q>", 40000) + title;
    case 6:
        return writtenHead() + hostile::clonedFormatting(2000, 13000);
    case 7:
        return writtenHead() + std::string(10 << 20, 'x');
    case 8: {
        std::string page = writtenHead() + repeated("<div>", 253) + "<b>";
        return page + std::string(kAnswerPageLimit - page.size(), 'x');
    }
    case 9: {
        std::string page = writtenHead();
        // Each bold element differs from the others (n), so that the parser
        // keeps every one among its formatting elements.
        for (int i = 0; i < 253; ++i) {
            page += "<b n=" + std::to_string(i);
            for (int a = 1; a < 64; ++a)
                page += " a" + std::to_string(a) + "=1";
            page += ">";
        }
        return page;
    }
    case 10: {
        const std::string nesting = repeated("<div>", 254) + "x" + repeated("</div>", 254);
        return writtenHead() + repeated(nesting, (kAnswerPageLimit - writtenHead().size()) / nesting.size());
    }
    case 11: {
        const std::string page = writtenHead() + repeated("<div>", 253) + "<b>x";
        return page + repeated("</i>", (kAnswerPageLimit - page.size()) / 4);
    }
    default: {
        // (The line break changes the tree between two of them.)
        const std::string tag = "<br>" + hostile::attributes(190, false).replace(0, 2, "</i");
        return writtenHead() + repeated(tag, (kAnswerPageLimit - writtenHead().size()) / tag.size());
    }
    }
}

const char* const kNames[] = {"real-sized answer",      "plain page at the bound",     "100,000 attributes, 0.9 MB",
                              "attributes up to bound", "100,000 unclosed + title", "40,000 unclosed + title",
                              "cloned formatting",      "10 MB of text",
                              "deepest blocks + text",  "deepest bolds, most attributes",
                              "deepest blocks closed, to bound", "stray end tags under deepest",
                              "stray end tags, most attributes"};

AnswerStep judge(const std::string& page)
{
    PostAnswer answer;
    answer.status = 200;
    answer.page = page;
    return ClassifyReplyAnswer(0, 0, answer);
}

// Peak resident memory (MB) of a child that judged page once.
double childPeakMb(const std::string& page)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const AnswerStep s = judge(page);
        _exit(s.action == AnswerAction::LogSuccess ? 1 : 0);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return -1;
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_JudgeAnswer(benchmark::State& state)
{
    const std::string page = pageOf(static_cast<int>(state.range(0)));
    state.SetLabel(kNames[state.range(0)]);
    AnswerAction action = AnswerAction::NotClassified;
    for (auto _ : state) {
        const AnswerStep s = judge(page);
        action = s.action;
        benchmark::DoNotOptimize(action);
    }
    state.counters["page_KB"] = static_cast<double>(page.size()) / 1024.0;
    state.counters["written"] = action == AnswerAction::LogSuccess ? 1 : 0;
    state.counters["peak_MB"] = childPeakMb(page);
    state.counters["base_MB"] = childPeakMb("");
}
BENCHMARK(BM_JudgeAnswer)->DenseRange(0, 12)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
