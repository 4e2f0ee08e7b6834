/*
 * Decodes a JPEG held in memory row by row into an RGB888 image, then converts it to RGB32.
 * libjpeg reports through two callbacks: a fatal error jumps back into decode, while a
 * corrupt-data warning sets a flag that the row loop checks. Both put their text in the
 * ErrorManager on decode's stack, from which why is filled. The caller's image is cleared first
 * and set only after a complete decode.
 */
#include "shared/files/JpegImage.h"

#include <QByteArray>

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace {

struct ErrorManager {
    // Must stay the first member: the callbacks get a pointer to pub and cast it to the whole
    // ErrorManager.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    bool damaged = false;
    char text[JMSG_LENGTH_MAX] = {};
};

void onError(j_common_ptr info)
{
    auto* err = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, err->text);
    // libjpeg does not expect error_exit to return, so control goes back to the setjmp in decode.
    std::longjmp(err->jump, 1);
}

// Warnings are corrupt or missing data (a truncated file among them): the
// picture would come out with grey or garbled parts.
void onMessage(j_common_ptr info, int level)
{
    auto* err = reinterpret_cast<ErrorManager*>(info->err);
    // Negative levels are warnings, the others trace messages; the first warning's text is the one
    // kept.
    if (level < 0 && !err->damaged) {
        err->damaged = true;
        (*info->err->format_message)(info, err->text);
    }
}

// Kept apart from any C++ object with a destructor: the error handler jumps
// back here over libjpeg's frames only.
bool decode(const unsigned char* bytes, unsigned long size, QImage& out, std::string& why, int maxSide)
{
    jpeg_decompress_struct info;
    ErrorManager err;
    info.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = onError;
    err.pub.emit_message = onMessage;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&info);
        why = err.text;
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes, size);
    jpeg_read_header(&info, TRUE);
    // Checked before the pixel buffer is allocated: with maxSide 4096 that buffer is at most 4096
    // * 4096 * 3 bytes, 48 MiB.
    if (info.image_width == 0 || info.image_height == 0 || info.image_width > static_cast<unsigned>(maxSide) ||
        info.image_height > static_cast<unsigned>(maxSide)) {
        std::snprintf(err.text, sizeof err.text, "picture of %ux%u pixels is over the limit of %dx%d",
                      info.image_width, info.image_height, maxSide, maxSide);
        jpeg_destroy_decompress(&info);
        why = err.text;
        return false;
    }
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    if (info.output_components != 3) {
        jpeg_destroy_decompress(&info);
        why = "unsupported colour layout";
        return false;
    }
    out = QImage(static_cast<int>(info.output_width), static_cast<int>(info.output_height), QImage::Format_RGB888);
    if (out.isNull()) {
        jpeg_destroy_decompress(&info);
        why = "out of memory";
        return false;
    }
    while (info.output_scanline < info.output_height) {
        // Asked of QImage for each row, as rows are padded to 4 bytes: 5 pixels fill 15 bytes but
        // take 16.
        JSAMPROW row = out.scanLine(static_cast<int>(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
        if (err.damaged)
            break;
    }
    // Finishing before every row is read would itself be a fatal error, so a broken-off decode is
    // only destroyed.
    if (!err.damaged)
        jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    if (err.damaged) {
        out = QImage();
        why = err.text;
        return false;
    }
    return true;
}

}  // namespace

bool DecodeJpeg(const QByteArray& data, QImage& out, std::string& why, int maxSide)
{
    out = QImage();
    why.clear();
    if (data.size() < 4) {
        why = "no JPEG data";
        return false;
    }
    QImage image;
    if (!decode(reinterpret_cast<const unsigned char*>(data.constData()), static_cast<unsigned long>(data.size()),
                image, why, maxSide))
        return false;
    out = image.convertToFormat(QImage::Format_RGB32);
    return true;
}
