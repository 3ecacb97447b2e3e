/*
 * Keeps painted item view rows as pixmaps and hands them back when an equal row is painted again.
 * Both find and add go through keyFor, which refuses rows that cannot be copied, empties the store
 * when the font or palette changed, and builds the key. After a miss the caller uses add and draws
 * onto the new picture; m_order remembers the order of adding, so the oldest pictures go first
 * when room is needed.
 */
#include "inspect/itempictures.h"

#include <QAbstractScrollArea>
#include <QPainter>
#include <QStyleOptionViewItem>

#include <cmath>

namespace uwb::inspect {

bool ItemPictures::copiesRowsOn(const QWidget *viewport)
{
    if (!viewport || !viewport->autoFillBackground())
        return false;
    const qreal ratio = viewport->devicePixelRatioF();
    const QBrush brush = viewport->palette().brush(viewport->backgroundRole());
    return brush.style() == Qt::SolidPattern && brush.isOpaque() && ratio == std::floor(ratio);
}

bool ItemPictures::keyFor(const QPainter *painter, const QStyleOptionViewItem &option, const QString &text, Key *key,
                          QColor *background)
{
    const auto *view = qobject_cast<const QAbstractScrollArea *>(option.widget);
    const QWidget *viewport = view ? view->viewport() : nullptr;
    const qreal ratio = painter->device()->devicePixelRatioF();
    // copiesRowsOn comes first because it also refuses a null viewport, which the last test
    // dereferences.
    if (!copiesRowsOn(viewport) || option.rect.isEmpty() || painter->opacity() < 1
        || painter->transform().type() > QTransform::TxTranslate || ratio != viewport->devicePixelRatioF())
        return false;
    // Font and palette are not in the key, so pictures drawn with the former ones have to go
    // before any lookup.
    if (option.font != m_font || option.palette.cacheKey() != m_paletteKey) {
        clear();
        m_font = option.font;
        m_paletteKey = option.palette.cacheKey();
    }
    *background = viewport->palette().color(viewport->backgroundRole());
    key->text = text;
    key->state = int(option.state);
    key->features = int(option.features);
    key->width = option.rect.width();
    key->height = option.rect.height();
    key->ratio = qRound(ratio * 1000);
    return true;
}

const QPixmap *ItemPictures::find(const QPainter *painter, const QStyleOptionViewItem &option, const QString &text)
{
    Key key;
    QColor background;
    if (!keyFor(painter, option, text, &key, &background))
        return nullptr;
    const auto kept = m_pictures.constFind(key);
    return kept == m_pictures.constEnd() ? nullptr : &kept.value();
}

QPixmap *ItemPictures::add(const QPainter *painter, const QStyleOptionViewItem &option, const QString &text)
{
    Key key;
    QColor background;
    if (!keyFor(painter, option, text, &key, &background))
        return nullptr;
    const qreal ratio = key.ratio / 1000.0;
    // Sized in device pixels: a 400 x 20 row at ratio 2 takes 800 x 40, still drawn in the row's
    // own coordinates.
    QPixmap picture(QSize(qCeil(key.width * ratio), qCeil(key.height * ratio)));
    picture.setDevicePixelRatio(ratio);
    picture.fill(background);
    // Enough for the rows of the tallest list seen, twice: rows come back as often as they stay.
    const QWidget *viewport = static_cast<const QAbstractScrollArea *>(option.widget)->viewport();
    // A viewport 600 high with rows of 20 keeps 2 * (30 + 1) + 16 = 78 pictures.
    const int capacity = 2 * (viewport->height() / qMax(1, key.height) + 1) + kSpareRows;
    while (m_order.size() >= capacity)
        m_pictures.remove(m_order.dequeue());
    m_order.enqueue(key);
    // The pointer leads into the hash, so the row must be drawn before the next find, add or
    // clear, which may move or drop the picture.
    return &m_pictures.insert(key, std::move(picture)).value();
}

void ItemPictures::clear()
{
    m_pictures.clear();
    m_order.clear();
}

} // namespace uwb::inspect
