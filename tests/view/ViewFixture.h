#pragma once
// A model with one board of the main network and threads made from small
// logs, with the thread renderer registered.
#include <string>
#include <vector>

#include "model/ModelFixture.h"
#include "view/hiding/Filters.h"
#include "view/render/PostRenderer.h"
#include "view/render/RenderContext.h"

namespace viewtest {


// A .dat line of the usual layout.
inline std::string datLine(const std::string& name, const std::string& mail, const std::string& date,
                           const std::string& message, const std::string& title = "")
{
    return name + "<>" + mail + "<>" + date + "<>" + message + "<>" + title;
}

class ViewFixture : public modeltest::ModelFixture {
protected:
    TCh2Board* board = nullptr;
    int nextKey = 1000;

    void SetUp() override
    {
        ModelFixture::SetUp();
        makeModel();
        installThreadRenderer();
        board = TCh2Board::Create("http://hayabusa.2ch.net/news/", "News", "Cat", &mainNet());
        // A plain post template, so that tests read exactly what a post gives.
        Cfg.SkinRes = std::string("<NUMBER/>|<MAILNAME/>|<DATE/>|<ID/>|<PLAINID/>|<MESSAGE/>");
        Cfg.SkinNewRes = Cfg.SkinRes.get();
    }

    void TearDown() override
    {
        publishRenderContext(nullptr);
        ModelFixture::TearDown();
    }

    // A thread whose log holds lines and whose .idx holds idxLines.
    TCh2Thread* makeThread(const std::vector<std::string>& lines, const std::vector<std::string>& idxLines = {})
    {
        const std::string key = std::to_string(nextKey++);
        const std::string folder = Cfg.LogPath + "hayabusa.2ch.net/news/";
        std::string log;
        for (const auto& l : lines) log += l + "\n";
        writeAt(folder + key + ".dat", log);
        if (!idxLines.empty()) {
            std::string idx;
            for (const auto& l : idxLines) idx += l + "\r\n";
            writeAt(folder + key + ".idx", idx);
        }
        return TCh2Thread::Create("http://hayabusa.2ch.net/news/dat/" + key + ".dat", board);
    }

    // The hide state of every stored post, as one pass decides it.
    std::vector<int> statesOf(TCh2Thread& thread)
    {
        const RenderSettings settings = renderSettingsSnapshot();
        const auto ctx = refreshRenderContext();
        LoadFilters(thread, thread.DatLines, settings, *ctx);
        std::vector<int> states;
        DatFields f;
        for (int i = 0; i < thread.DatLines.count(); ++i) {
            ParseDatLine(thread.DatLines[i], thread.DatFormat, thread.FieldCount, "", f);
            states.push_back(ApplyFilters(thread, thread.DatLines[i], i + 1, f.name, f.mail, f.rawDate, f.message,
                                          settings, *ctx));
        }
        return states;
    }

    void setRules(const std::vector<std::string>& rules)
    {
        model->PostRuleLines.clear();
        for (const auto& r : rules) model->PostRuleLines.add(r);
    }
};

}  // namespace viewtest
