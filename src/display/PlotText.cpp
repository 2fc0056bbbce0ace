#include "PlotText.h"

#include <QHash>

namespace
{
struct TTextKey {
    QString Name;
    int Size = 0, PixelHeight = 0;
    unsigned Style = 0;
    bool Height = false;
    QString Text;
    bool operator==(const TTextKey &) const = default;
};

size_t qHash(const TTextKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.Name, key.Size, key.PixelHeight, key.Style, key.Height, key.Text);
}

// Paints run on the thread that owns the widgets; each thread keeps its own.
// Bounded: texts with numbers in them (scales, marker values) come and go.
int Remembered(TCanvas &canvas, const QString &text, bool height)
{
    thread_local QHash<TTextKey, int> known;
    constexpr qsizetype Limit = 4096;
    const TFont &f = canvas.Font;
    TTextKey key{f.Name, f.Size, f.PixelHeight, f.Style, height, height ? QString() : text};
    if (const auto it = known.constFind(key); it != known.constEnd())
        return it.value();
    if (known.size() >= Limit)
        known.clear();
    const int measure = height ? canvas.TextHeight(text) : canvas.TextWidth(text);
    known.insert(std::move(key), measure);
    return measure;
}
} // namespace

int PlotTextWidth(TCanvas &canvas, const QString &text)
{
    return Remembered(canvas, text, false);
}

int PlotTextHeight(TCanvas &canvas)
{
    return Remembered(canvas, QStringLiteral("H"), true);
}
