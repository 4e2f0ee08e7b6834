#pragma once
// Line ends and transfer encodings for mail text: line-end detection and
// conversion, Base64, uuencode, a BinHex-style encoding of raw bytes, and
// ISO-2022-JP encoded words in mail headers.
//
// Free functions on byte strings, without state. The decoders do not
// validate their input; they never read outside it.
#include <string>
#include <string_view>

// Line-end codes.
enum ReturnCode : int {
    RETURN_NONE = 0,  // no line end found
    RETURN_CRLF = 1,
    RETURN_CR = 2,
    RETURN_LF = 3
};

// The kind of the first line end of s.
int ReturnCodeCheck(std::string_view s);

// StrictConvertReturnCode(s, ReturnCodeCheck(s), target).
std::string ConvertReturnCode(std::string_view s, int target);

// Rewrites every line end of kind source as one of kind target (1 CR LF,
// 2 CR, 3 LF; any other target removes them). A source of 0, one equal to
// target, or one outside 1..3 leaves s unchanged.
std::string StrictConvertReturnCode(std::string_view s, int source, int target);

// Base64 (RFC 2045 alphabet and "=" padding) of all bytes on one line.
std::string EncodeBase64(std::string_view data);
// The same characters with lineBreak after every 76 characters of complete
// groups; the final padded group is never followed by lineBreak.
std::string EncodeBase64R(std::string_view data, std::string_view lineBreak);
// uuencoded body (lines of 45 bytes) without "begin" and "end" lines,
// closed by the line of length 0.
std::string EncodeUU(std::string_view data, std::string_view lineBreak);
// The bytes in the BinHex 4.0 alphabet between two ":", lines of 64
// characters; no BinHex header, run-length coding or CRCs.
std::string EncodeBinHex(std::string_view data, std::string_view lineBreak);

std::string DecodeBase64(std::string_view s);
std::string DecodeUU(std::string_view s);
std::string DecodeBinHex(std::string_view s);

// Shift_JIS header text with each run of double-byte characters written as
// one "=?ISO-2022-JP?B?...?=" word.
std::string CreateHeaderString(std::string_view s);
// Every ISO-2022-JP B-encoded word replaced by its JIS bytes followed by
// ESC ( J; the result is JIS text for the caller to convert.
std::string DecodeHeaderString(std::string_view s);
