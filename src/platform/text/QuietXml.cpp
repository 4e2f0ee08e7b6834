/*
 * Installs do-nothing libxml2 error callbacks on each call, while the parser library itself is
 * initialised a single time however many threads arrive together.
 */
#include "platform/text/QuietXml.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <mutex>

namespace {
void ignoreXmlError(void*, const char*, ...) {}
void ignoreStructuredXmlError(void*, xmlErrorPtr) {}
}  // namespace

void prepareQuietXml()
{
    static std::once_flag initOnce;
    std::call_once(initOnce, [] { xmlInitParser(); });
    xmlSetGenericErrorFunc(nullptr, ignoreXmlError);
    xmlSetStructuredErrorFunc(nullptr, ignoreStructuredXmlError);
}
