#pragma once

// Pictures of item view rows kept between paints: a row whose text, state and size are those of
// a row painted before is copied instead of being laid out and drawn again (shaping, eliding and
// glyph drawing are most of a list's paint, and a list that moves its rows by a few each tick
// paints the same rows over and over at new places).

#include <QFont>
#include <QHash>
#include <QPixmap>
#include <QQueue>
#include <QString>

class QPainter;
class QStyleOptionViewItem;
class QWidget;

namespace uwb::inspect {

class ItemPictures
{
public:
    // Every row a list shows fits, twice over, besides this many.
    static constexpr int kSpareRows = 16;

    // The kept picture of a row with this text painted with option into painter; null when none
    // is kept (or the row cannot be copied: a background that is not one opaque colour, a
    // transformed painter).
    const QPixmap *find(const QPainter *painter, const QStyleOptionViewItem &option, const QString &text);
    // A new picture for that row, filled with the colour under it and kept: the caller draws the
    // row onto it with the option's rect moved to the origin. Null when the row cannot be copied.
    QPixmap *add(const QPainter *painter, const QStyleOptionViewItem &option, const QString &text);
    void clear();
    // Whether rows drawn on this item view viewport can be copied: a background of one opaque
    // colour and a whole device pixel ratio (a fractional one would put a copy between pixels).
    static bool copiesRowsOn(const QWidget *viewport);
    int size() const { return int(m_pictures.size()); }

private:
    struct Key {
        QString text;
        int state = 0;
        int features = 0;
        int width = 0;
        int height = 0;
        int ratio = 0; // device pixel ratio x 1000
        friend bool operator==(const Key &a, const Key &b)
        {
            return a.text == b.text && a.state == b.state && a.features == b.features && a.width == b.width
                && a.height == b.height && a.ratio == b.ratio;
        }
        friend size_t qHash(const Key &key, size_t seed = 0)
        {
            return qHashMulti(seed, key.text, key.state, key.features, key.width, key.height, key.ratio);
        }
    };

    // Whether painter and option allow a copy, the colour under the row and the key; resets the
    // pictures when the look of every row changed (font, palette).
    bool keyFor(const QPainter *painter, const QStyleOptionViewItem &option, const QString &text, Key *key,
                QColor *background);

    QHash<Key, QPixmap> m_pictures;
    QQueue<Key> m_order; // oldest first
    QFont m_font;
    qint64 m_paletteKey = -1;
};

} // namespace uwb::inspect
