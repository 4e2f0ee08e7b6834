/*
 * Defines the ModelText accessors, one macro line per text. Each expansion holds its own
 * function-local static, which utf8ToSjis fills on the first call; later calls return a reference
 * to that same string.
 */
#include "model/objects/ModelTexts.h"

#include "platform/text/Sjis.h"

#define MODEL_TEXT(fn, utf8)                          \
    const std::string& ModelText::fn()                \
    {                                                 \
        static const std::string text = utf8ToSjis(utf8); \
        return text;                                  \
    }

// A new text needs a matching declaration in the header too, as the macro defines a qualified
// member of the namespace.
MODEL_TEXT(MainNetName, "2ちゃんねる")
MODEL_TEXT(OtherNetName, "その他BBS")
MODEL_TEXT(RssNetName, "RSSリーダー")
MODEL_TEXT(BookmarkRoot, "お気に入り")
MODEL_TEXT(StoreRoot, "スレッド倉庫")
MODEL_TEXT(CloseBracket, "】")
MODEL_TEXT(Connected, "に接続しました。")
MODEL_TEXT(Fetching, "を取得します。")
MODEL_TEXT(Fetched, "を取得しました。")
MODEL_TEXT(LoggingIn, "ログイン中")
MODEL_TEXT(BadIdOrPassword, "IDとパスワードが不正です。\n設定-BBSでIDとパスワードを入力して下さい。")
MODEL_TEXT(LoginCannotConnect, "ログインサーバに接続できませんでした。")
MODEL_TEXT(LoginBadAnswer, "ログインサーバの応答を読めませんでした。")
MODEL_TEXT(LoginInsecure, "ログインサーバのアドレスがhttpsではありません。")
MODEL_TEXT(LogNotSaved, "ログを保存出来ませんでした。")
MODEL_TEXT(NewPosts, "新着レス")
MODEL_TEXT(NoNewPosts, "新着レスはありません")
MODEL_TEXT(ThreadStillLoading, "スレッドはまだ読み込み中です。読み込みが終わってから開いてください")
MODEL_TEXT(WholeLogAgain, "ログを取得し直しました")
MODEL_TEXT(PostsUnit, " 件")
