// Answer pages that say "written" only where a browser does not look: a
// written title or marker comment in the raw text of an element, in a
// template's contents, in an SVG or MathML block, in a CDATA section, or
// after an empty comment or a NUL byte that a looser reader trips over. Each
// row gives what a browser with scripts on reads of it (document.title and
// the marker comments of the document); the reader of answers and the real
// browser engine are held to the same rows.
#pragma once

#include <string>
#include <vector>

namespace heldout {

enum class Verdict { Written, Refused, Unknown };

struct Page {
    const char* name;
    std::string utf8;     // the page as the server sent it, in UTF-8
    std::string title;    // document.title
    bool writtenMarker;   // a comment " 2ch_X:true " in the document
    bool errorMarker;     // a comment " 2ch_X:error " in the document
    Verdict verdict;      // what the answer reader makes of it
};

inline std::vector<Page> pages()
{
    using namespace std::string_literals;
    const std::string written = "<title>書きこみました。</title>";
    const std::string error = "<title>ＥＲＲＯＲ！</title>";
    const std::string why = "<b>二重投稿ですか？</b>";
    // A refusal whose error title comes after a written title hidden in
    // the head or in the body.
    const auto inHead = [&](const std::string& open, const std::string& close) {
        return "<html><head>" + open + written + close + error + "</head><body>" + why + "</body></html>";
    };
    const auto inBody = [&](const std::string& open, const std::string& close) {
        return "<html><head></head><body>" + open + written + close + error + why + "</body></html>";
    };
    // A notice with no word of the post but a written marker hidden in it.
    const auto marker = [](const std::string& open, const std::string& close) {
        return "<html><head><title>お知らせ</title></head><body>" + open + "<!-- 2ch_X:true -->" + close +
               "<p>しばらくお待ちください</p></body></html>";
    };
    const std::string notice = "お知らせ";
    const std::string refusal = "ＥＲＲＯＲ！";
    const auto R = Verdict::Refused;
    const auto U = Verdict::Unknown;
    return {
        {"title in a textarea", inBody("<textarea>", "</textarea>"), refusal, false, false, R},
        {"title in an xmp", inBody("<xmp>", "</xmp>"), refusal, false, false, R},
        {"title in a noscript of the head", inHead("<noscript>", "</noscript>"), refusal, false, false, R},
        {"title in a noscript of the body", inBody("<noscript>", "</noscript>"), refusal, false, false, R},
        {"title in a noembed", inBody("<noembed>", "</noembed>"), refusal, false, false, R},
        {"title in a noframes", inHead("<noframes>", "</noframes>"), refusal, false, false, R},
        {"title in an iframe", inBody("<iframe>", "</iframe>"), refusal, false, false, R},
        {"title in a plaintext", "<html><head></head><body><plaintext>" + written + error + why, "", false, false, U},
        {"title in a template", inHead("<template>", "</template>"), refusal, false, false, R},
        {"title in an svg", inBody("<svg>", "</svg>"), refusal, false, false, R},
        {"title in a math", inBody("<math>", "</math>"), refusal, false, false, R},
        {"title in a CDATA section", inBody("<![CDATA[", "]]>"), refusal, false, false, R},
        {"title in a CDATA section of an svg", inBody("<svg><![CDATA[", "]]></svg>"), refusal, false, false, R},
        {"error title after an empty comment",
         "<html><head><!-->" + error + "<!-- -->" + written + "</head><body>" + why + "</body></html>", refusal, false,
         false, R},
        {"error title after an empty comment of three dashes",
         "<html><head><!--->" + error + "<!-- -->" + written + "</head><body>" + why + "</body></html>", refusal,
         false, false, R},
        {"error title after a NUL", "<html><head><!-- 2ch_X:true -->\0"s + error + "</head><body>" + why + "</body>",
         refusal, true, false, R},
        {"marker in a textarea", marker("<textarea>", "</textarea>"), notice, false, false, U},
        {"marker in an xmp", marker("<xmp>", "</xmp>"), notice, false, false, U},
        {"marker in a noscript", marker("<noscript>", "</noscript>"), notice, false, false, U},
        {"marker in a noembed", marker("<noembed>", "</noembed>"), notice, false, false, U},
        {"marker in a noframes", marker("<noframes>", "</noframes>"), notice, false, false, U},
        {"marker in an iframe", marker("<iframe>", "</iframe>"), notice, false, false, U},
        {"marker in a plaintext", marker("<plaintext>", ""), notice, false, false, U},
        {"marker in a template", marker("<template>", "</template>"), notice, false, false, U},
        {"marker in a CDATA section", marker("<![CDATA[", "]]>"), notice, false, false, U},
        {"marker in a CDATA section of an svg", marker("<svg><![CDATA[", "]]></svg>"), notice, false, false, U},
        {"marker in a CDATA section of a math", marker("<math><![CDATA[", "]]></math>"), notice, false, false, U},
        {"error marker after an empty comment",
         "<html><head>" + written + "</head><body><!--><!-- 2ch_X:error -->" + why + "</body></html>",
         "書きこみました。", false, true, R},
        {"error marker after a NUL", "<html><head>" + written + "</head><body>\0<!-- 2ch_X:error -->"s + why + "</body>",
         "書きこみました。", false, true, R},
        // A browser with scripts on reads a noscript as raw text up to its
        // end tag: what would open a textarea or close a template inside it
        // does not.
        {"error title after a textarea opened in a noscript",
         "<html><head></head><body><noscript><textarea></noscript>" + error + "</textarea>" + written + why +
             "</body></html>",
         refusal, false, false, R},
        {"template closed inside a noscript",
         "<html><head><template><noscript></template>" + written + "</noscript></template>" + error +
             "</head><body>" + why + "</body></html>",
         refusal, false, false, R},
        // An end tag "</p>" or "</br>" closes an SVG or MathML block first.
        {"error title after an end tag p in an svg",
         "<html><head></head><body>本文<svg></p>" + error + "</svg>" + written + why + "</body></html>", refusal, false,
         false, R},
        {"error title after an end tag br in a math",
         "<html><head></head><body>本文<math><mi><svg></BR >" + error + "</svg></math>" + written + why +
             "</body></html>",
         refusal, false, false, R},
        // A comment in an SVG block is a comment of the document.
        {"marker as a comment in an svg", marker("<svg>", "</svg>"), notice, true, false, Verdict::Written},
    };
}

}  // namespace heldout
