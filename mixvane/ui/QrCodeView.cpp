/*
 * Encodes text into a QR code grid of modules and paints it as square cells centred on a rounded
 * panel. setText stores the grid row by row and reports whether the text fit; paint reads that
 * grid each time it draws.
 */
#include "mixvane/ui/QrCodeView.h"

#include <qrcodegen/qrcodegen.hpp>

#include <cmath>

namespace
{
    std::optional<qrcodegen::QrCode> encode (const juce::String& text)
    {
        // The library reports a text beyond version 40's capacity by throwing; nothing else here throws.
        try
        {
            return qrcodegen::QrCode::encodeText (text.toRawUTF8(), qrcodegen::QrCode::Ecc::MEDIUM);
        }
        catch (const qrcodegen::data_too_long&)
        {
            return std::nullopt;
        }
    }
} // namespace

bool QrCodeView::setText (const juce::String& text)
{
    size = 0;
    modules.clear();

    // Empty text makes no code and clears the view.
    const auto code = text.isEmpty() ? std::nullopt : encode (text);

    if (code)
    {
        size = code->getSize();
        modules.reserve ((size_t) (size * size));

        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                modules.push_back (code->getModule (x, y));
    }

    repaint();
    // False only when non-empty text could not be encoded.
    return text.isEmpty() || code.has_value();
}

void QrCodeView::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setColour (juce::Colour (0xffffffff));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 8.0f);

    if (size <= 0)
        return;

    // Whole-pixel modules keep the code sharp for a camera; "+ 4" leaves the quiet zone.
    const auto module = std::floor (juce::jmin (w, h) / (float) (size + 4));
    const auto x0 = w * 0.5f - (float) size * module * 0.5f;
    const auto y0 = h * 0.5f - (float) size * module * 0.5f;

    g.setColour (juce::Colour (0xff000000));

    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (modules[(size_t) (y * size + x)])
                g.fillRect (x0 + (float) x * module, y0 + (float) y * module, module, module);
}
