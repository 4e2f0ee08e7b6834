#pragma once
// Logs kept under an earlier spelling of their server. A thread's log is
// named by the one reading of its address (DatUrlToLogPath): every spelling
// of one server gives one folder. Earlier versions named the folder by the
// host as written, so the log folder may still hold a thread's log, or a
// board's folder, under "BBS.example.jp" or "bbs.example.jp:443". Such files
// stay where they are and are read there: nothing here moves, renames or
// deletes a file.
//
// A folder of the log folder is another spelling of a server only when its
// name is a host and port and nothing else (ServerOfLogFolderName: ":443"
// read as https's own port; "u@host", "host#x" or "host?y" spell no
// server). Below it the path is the server's to read, letter case and all:
// "/REALTEST/" is another board than "/realtest/", and neither is given the
// other's files. Paths are relative to Cfg.LogPath.
#include <string>
#include <string_view>
#include <vector>

// Every stored log of the thread at datUrl: its own path (DatUrlToLogPath)
// first when that file exists, then the logs kept under other spellings,
// the largest first. Empty when there is none.
std::vector<std::string> StoredThreadLogs(std::string_view datUrl);

// The first of StoredThreadLogs: where the thread's log is read from and
// written to. Empty when the thread has no stored log.
std::string StoredThreadLog(std::string_view datUrl);

// Every folder ("HOST/BOARD/") that holds files of the board at boardUrl:
// its own folder (UrlToLogFolder) first when that exists, then the folders
// of other spellings. Empty when there is none.
std::vector<std::string> StoredLogFolders(std::string_view boardUrl);

// The first of StoredLogFolders: the folder the board keeps its files in.
// Empty when there is none.
std::string StoredLogFolder(std::string_view boardUrl);

// The folder the board at boardUrl keeps its files in and is to write them
// to: StoredLogFolder, else its own folder (UrlToLogFolder; empty when the
// address gives no safe folder).
std::string BoardLogFolderOf(std::string_view boardUrl);

// True when relPath, a file below the log folder, is the log of the thread
// at datUrl: the thread's own path, or that path under another spelling.
bool LogPathNamesThread(std::string_view relPath, std::string_view datUrl);
