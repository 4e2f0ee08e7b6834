/*
 * Prepares a board, a two-post log, a state line and a thread that all share one address, so that
 * they agree with each other. SetUp() writes the log and the state line before it creates the
 * thread, and derived tests then add their own settings. TearDown() first removes any dialog
 * runner a test has installed, then hands over to the base class.
 */
#pragma once
// A model with one stored thread of the main network (log, state line), for
// the dialogs that act on one thread.
#include <QDialog>

#include "dialogs/DialogRunner.h"
#include "model/ModelFixture.h"
#include "model/objects/ModelHelpers.h"
#include "shared/text/UrlHelpers.h"

namespace dialogstest {

class ThreadDialogFixture : public modeltest::ModelFixture {
protected:
    TCh2Board* board = nullptr;
    TCh2Thread* thread = nullptr;
    const std::string datUrl = "https://127.0.0.1:9/news/dat/1100000001.dat";

    void SetUp() override
    {
        ModelFixture::SetUp();
        Cfg.Main.LogSave.set(true);
        makeModel();
        board = TCh2Board::Create("https://127.0.0.1:9/news/", sj("ニュース"), "", &mainNet());
        const std::string log = Cfg.LogPath + DatUrlToLogPath(datUrl);
        // Only the first post carries the thread title; the field is empty in the second.
        writeAt(log, sj("名無し<>sage<>2024/01/01 00:00:00 ID:abc<>本文<>スレタイ\n"
                                   "名無し<>sage<>2024/01/01 00:00:01 ID:abd<>二つ目<>\n"));
        mainNet().PutResEntry(-1, datUrl, 2, 120, sj("スレタイ"), "Mon, 01 Jan 2024 00:00:00 GMT",
                              "", "", 0, 6, 120);
        thread = TCh2Thread::Create(datUrl, board);
    }

    void TearDown() override
    {
        setDialogRunner(nullptr);
        ModelFixture::TearDown();
    }
};

}  // namespace dialogstest
