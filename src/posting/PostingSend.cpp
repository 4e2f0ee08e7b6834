#include "posting/PostingSend.h"

#include "platform/Sjis.h"

bool SendPost(const PostSendRequest&, PostingUi& ui)
{
    // Sending is not there yet: say so, and keep the window with its text.
    ui.showMessageBox(utf8ToSjis("書き込みの送信はまだ使えません。"));
    return false;
}
