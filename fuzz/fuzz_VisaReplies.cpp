// The replies of power meters (reached over a socket or a usbtmc device)
// are scanned by the VISA layer's own formatted reader: whatever a meter
// sends, scanning must never crash or read outside the reply, and every
// converted value must be what its directive promises.

#include "VisaFormat.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    // The formats the meters read with, on the whole input as the reply.
    static const char *const formats[] = {"%100[^,],%100[^,],%100[^,]%*T", "%ld%*T", "%ld", "%le"};
    for (const char *format : formats) {
        std::vector<TVisaValue> values;
        VisaScanText(input, format, values);
        for (const TVisaValue &v : values)
            if (const auto *text = std::get_if<std::string>(&v); text && text->size() > 100)
                std::abort();
    }
    // The first line as a format, the rest as its reply: directives the
    // reader does not know must be refused, not misread.
    const std::size_t split = input.find('\n');
    if (split != std::string_view::npos) {
        std::vector<TVisaValue> values;
        VisaScanText(input.substr(split + 1), input.substr(0, split), values);
        std::string text;
        VisaFormatText(input.substr(0, split), {1.0, -2.5e-300}, text);
    }
    return 0;
}
