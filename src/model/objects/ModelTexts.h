#pragma once
// The model's own Japanese texts, as the Shift_JIS bytes the rest of the
// system stores and shows. Converted once, here, from their UTF-8 spelling.
#include <string>

namespace ModelText {
const std::string& MainNetName();      // 2ちゃんねる
const std::string& OtherNetName();     // その他BBS
const std::string& RssNetName();       // RSSリーダー
const std::string& BookmarkRoot();     // お気に入り
const std::string& StoreRoot();        // スレッド倉庫
const std::string& CloseBracket();     // 】
const std::string& Connected();        // に接続しました。
const std::string& Fetching();         // を取得します。
const std::string& Fetched();          // を取得しました。
const std::string& LoggingIn();        // ログイン中
const std::string& BadIdOrPassword();  // IDとパスワードが不正です。…
const std::string& LoginCannotConnect();   // ログインサーバに接続できませんでした。
const std::string& LoginBadAnswer();       // ログインサーバの応答を読めませんでした。
const std::string& LoginInsecure();        // ログインサーバのアドレスがhttpsではありません。
const std::string& LogNotSaved();          // ログを保存出来ませんでした。
const std::string& NewPosts();             // 新着レス
const std::string& NoNewPosts();           // 新着レスはありません
const std::string& ThreadStillLoading();   // スレッドはまだ読み込み中です。…
const std::string& WholeLogAgain();        // ログを取得し直しました
const std::string& PostsUnit();            // 件
}  // namespace ModelText
