/*
 * Turns what a widget or a QPicture paints into plain records that a test can search. A widget is
 * first rendered into a QPicture, which is then played through a QPainter on a PaintRecorder. The
 * device's private engine keeps the current pen, brush, font and transform from the state updates
 * and appends an entry to the device's recording for each text, line, rectangle or pixmap. The
 * static of() functions run that whole path and return the recording by value.
 */
#pragma once

#include <QColor>
#include <QFont>
#include <QLineF>
#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPicture>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QTextItem>
#include <QWidget>

// One drawing operation read back from a recording.
struct PaintOp
{
    enum Kind { Text, Line, Rect, Pixmap };
    // Tells which of the fields below carry the geometry: line for Line, rect for the other kinds.
    Kind kind;
    QString text;
    // Texts: from the baseline's left end, its width and the font's ascent
    // above and descent below; pixmaps: the target; rectangles: the
    // rectangle.
    QRectF rect;
    QLineF line;
    // Pen and brush colours are copied from the engine's state whatever the kind, so a Text entry
    // also carries a brush colour. The styles of pen and brush are not kept.
    QColor pen;
    QColor brush;
    QFont font;
    // The source's own size, while rect holds the target, so scaling shows as a difference between
    // the two.
    QSize pixmapSize;
};

// What was drawn, in order.
struct PaintRecording
{
    QList<PaintOp> ops;

    QList<PaintOp> ofKind(PaintOp::Kind kind) const
    {
        QList<PaintOp> found;
        for (const PaintOp& op : ops) {
            if (op.kind == kind)
                found << op;
        }
        return found;
    }
    QList<PaintOp> texts() const { return ofKind(PaintOp::Text); }
    // The first text drawn that equals `text`; of kind Line (none) when none.
    PaintOp text(const QString& text) const
    {
        for (const PaintOp& op : ops) {
            if (op.kind == PaintOp::Text && op.text == text)
                return op;
        }
        // A hit has kind Text, so kind Line marks a miss and should be tested before the other
        // fields are read.
        return PaintOp{PaintOp::Line, {}, {}, {}, {}, {}, {}, {}};
    }
    QStringList textStrings() const
    {
        QStringList found;
        for (const PaintOp& op : texts())
            found << op.text;
        return found;
    }
};

// What a widget or a delegate draws, read back as drawing operations: a
// paint device whose engine records texts (with the box of their ink line),
// lines, filled rectangles and pixmaps, each with the pen or brush colour in
// effect. Widgets are painted through a QPicture, so that they render into
// it as they print.
class PaintRecorder : public QPaintDevice
{
public:
    using Op = PaintOp;

    // The size is only what metric() reports; the engine neither rasterizes nor clips to it.
    explicit PaintRecorder(const QSize& size = QSize(1000, 1000))
        : m_size(size)
        , m_engine(this)
    {
    }
    ~PaintRecorder() override = default;

    // The base declares this const but returns a mutable engine, hence the cast.
    QPaintEngine* paintEngine() const override { return const_cast<Engine*>(&m_engine); }

    static PaintRecording of(const QPicture& picture)
    {
        PaintRecorder recorder;
        {
            // The block ends the painter while its device is still alive. play() is not a const
            // member, hence the cast.
            QPainter painter(&recorder);
            const_cast<QPicture&>(picture).play(&painter);
        }
        return recorder.m_recording;
    }
    static PaintRecording of(QWidget* widget)
    {
        QPicture picture;
        widget->render(&picture);
        return of(picture);
    }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
            // Pixels times 25.4 over the resolution, in whole numbers: 1000 px at 96 dpi give
            // 254000 / 960 = 264 mm.
            return m_size.width() * 254 / (10 * QPicture().logicalDpiX());
        case PdmHeightMM:
            return m_size.height() * 254 / (10 * QPicture().logicalDpiY());
        case PdmNumColors:
            return 0x7fffffff;
        case PdmDepth:
            return 32;
        // A picture plays at the device's resolution: at its own, it plays
        // unscaled.
        case PdmDpiX:
        case PdmPhysicalDpiX:
            return QPicture().logicalDpiX();
        case PdmDpiY:
        case PdmPhysicalDpiY:
            return QPicture().logicalDpiY();
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // Qt divides this metric by the same factor, so it again means a ratio of 1.
            return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    class Engine : public QPaintEngine
    {
    public:
        // With all features claimed, QPainter leaves transforms to the engine instead of applying
        // them first, which is why the draw functions map through m_transform.
        explicit Engine(PaintRecorder* device)
            : QPaintEngine(QPaintEngine::AllFeatures)
            , m_device(device)
        {
        }
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        Type type() const override { return QPaintEngine::User; }
        // Only the parts flagged as changed are copied; the others keep their value from an
        // earlier update.
        void updateState(const QPaintEngineState& state) override
        {
            if (state.state() & DirtyPen)
                m_pen = state.pen().color();
            if (state.state() & DirtyBrush)
                m_brush = state.brush().color();
            if (state.state() & DirtyFont)
                m_font = state.font();
            if (state.state() & DirtyTransform)
                m_transform = state.transform();
        }
        void drawTextItem(const QPointF& p, const QTextItem& item) override
        {
            // p is the left end of the baseline: at (10, 50) with ascent 12 and descent 3 the box
            // starts at y 38 and is 15 high. Only the point is mapped; the box keeps the item's
            // own measures.
            const QPointF at = m_transform.map(p);
            add({Op::Text, item.text(), QRectF(at.x(), at.y() - item.ascent(), item.width(),
                                             item.ascent() + item.descent()),
                 {}, m_pen, m_brush, item.font(), {}});
        }
        void drawLines(const QLineF* lines, int count) override
        {
            for (int i = 0; i < count; ++i)
                add({Op::Line, {}, {}, m_transform.map(lines[i]), m_pen, m_brush, m_font, {}});
        }
        void drawLines(const QLine* lines, int count) override
        {
            for (int i = 0; i < count; ++i)
                add({Op::Line, {}, {}, m_transform.map(QLineF(lines[i])), m_pen, m_brush, m_font, {}});
        }
        void drawRects(const QRectF* rects, int count) override
        {
            for (int i = 0; i < count; ++i)
                add({Op::Rect, {}, m_transform.mapRect(rects[i]), {}, m_pen, m_brush, m_font, {}});
        }
        void drawRects(const QRect* rects, int count) override
        {
            for (int i = 0; i < count; ++i)
                add({Op::Rect, {}, m_transform.mapRect(QRectF(rects[i])), {}, m_pen, m_brush, m_font, {}});
        }
        // The source rectangle is dropped, so drawing a part of a pixmap still records the size of
        // the whole.
        void drawPixmap(const QRectF& target, const QPixmap& pixmap, const QRectF&) override
        {
            add({Op::Pixmap, {}, m_transform.mapRect(target), {}, m_pen, m_brush, m_font, pixmap.size()});
        }
        void drawImage(const QRectF& target, const QImage& image, const QRectF&,
                       Qt::ImageConversionFlags) override
        {
            add({Op::Pixmap, {}, m_transform.mapRect(target), {}, m_pen, m_brush, m_font, image.size()});
        }
        // Polygons and paths are accepted without an entry, so a count of the operations leaves
        // them out.
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawPath(const QPainterPath&) override {}

    private:
        void add(const Op& op) { m_device->m_recording.ops << op; }

        PaintRecorder* m_device;
        QColor m_pen;
        QColor m_brush;
        QFont m_font;
        QTransform m_transform;
    };

    QSize m_size;
    // Receives the device pointer before m_recording below is constructed, so the engine's
    // constructor may only store it.
    Engine m_engine;
    PaintRecording m_recording;
};
