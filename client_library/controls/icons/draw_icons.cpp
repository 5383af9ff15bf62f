// Draws the project's own icons, the fallback where the desktop's icon theme has none, into PNG
// files named as the theme names them: orbisk-draw-icons FOLDER writes FOLDER/<name>-<size>.png.
// The files in this folder were made with it; run it again after changing a drawing.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Drawn on a 24 by 24 grid.
const QColor outline(46, 52, 64);
// The shared palette as RGB triples; each drawing picks from these so the icons match.
const QColor paper(250, 250, 247);
const QColor blue(52, 101, 164);
const QColor light_blue(170, 200, 235);
const QColor green(78, 154, 6);
const QColor red(204, 0, 0);
const QColor orange(245, 121, 0);
const QColor brown(193, 125, 17);
const QColor sand(233, 185, 110);
const QColor grey(136, 138, 133);
const QColor light_grey(211, 215, 207);

// Widths are in grid units and scale with the painter: 1.5 becomes 1 pixel at 16 and 3 pixels at
// 48. Round caps and joins keep line ends soft at small sizes.
QPen pen(const QColor& c, double w = 1.5)
{
    return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A sheet with a folded top-right corner; at 24 pixels, the half-unit coordinates put the outline
// on pixel centres.
void page(QPainter& p)
{
    QPainterPath path;
    path.moveTo(5.5, 2.5);
    path.lineTo(14.5, 2.5);
    path.lineTo(19.5, 7.5);
    path.lineTo(19.5, 21.5);
    path.lineTo(5.5, 21.5);
    path.closeSubpath();
    p.setPen(pen(outline, 1.2));
    p.setBrush(paper);
    p.drawPath(path);
    p.setBrush(light_grey);
    // The fold: a light triangle over the cut corner.
    p.drawPolygon(QPolygonF{{14.5, 2.5}, {14.5, 7.5}, {19.5, 7.5}});
}

// Horizontal lines every 3 units from from to to, both included; from 10 to 13 draws two lines, at
// 10 and 13.
void text_lines(QPainter& p, double from, double to, double left = 8, double right = 17)
{
    p.setPen(pen(grey, 1.2));
    for (double y = from; y <= to; y += 3)
        p.drawLine(QPointF(left, y), QPointF(right, y));
}

// A white-rimmed disc, radius 5.5, by default in the bottom-right corner; callers draw their
// symbol on it afterwards.
void badge(QPainter& p, const QColor& colour, double x = 17, double y = 17)
{
    p.setPen(pen(Qt::white, 1.2));
    p.setBrush(colour);
    p.drawEllipse(QPointF(x, y), 5.5, 5.5);
}

void document_new(QPainter& p)
{
    page(p);
    // Lines end at 15, not 17, so they stop short of the badge.
    text_lines(p, 10, 13, 8, 15);
    badge(p, green);
    p.setPen(pen(Qt::white, 2));
    p.drawLine(QPointF(17, 14), QPointF(17, 20));
    p.drawLine(QPointF(14, 17), QPointF(20, 17));
}

void view_filter(QPainter& p)
{
    p.setPen(pen(outline, 1.3));
    p.setBrush(light_blue);
    // A funnel, with a blue line across its mouth.
    p.drawPolygon(QPolygonF{{3, 4}, {21, 4}, {14, 12.5}, {14, 19}, {10, 21}, {10, 12.5}});
    p.setPen(pen(blue, 1.3));
    p.drawLine(QPointF(5.5, 6.5), QPointF(18.5, 6.5));
}

void preferences_system(QPainter& p)
{
    // Three sliders.
    const double ys[] = {6, 12, 18};
    // Each slider's knob position along its track; the middle knob is orange.
    const double knobs[] = {8, 15, 11};
    for (int i = 0; i < 3; ++i) {
        p.setPen(pen(grey, 2));
        p.drawLine(QPointF(3, ys[i]), QPointF(21, ys[i]));
        p.setPen(pen(outline, 1.2));
        p.setBrush(i == 1 ? orange : blue);
        // A knob 4 wide and 6 high, centred on its track.
        p.drawRoundedRect(QRectF(knobs[i] - 2, ys[i] - 3, 4, 6), 1, 1);
    }
}

void package(QPainter& p)
{
    p.setPen(pen(outline, 1.2));
    p.setBrush(sand);
    p.drawRect(QRectF(3.5, 8.5, 17, 12));
    p.setBrush(brown);
    p.drawPolygon(QPolygonF{{3.5, 8.5}, {6.5, 3.5}, {17.5, 3.5}, {20.5, 8.5}});
    // A paper-coloured strap across lid and box, drawn after both so it lies on top.
    p.setPen(pen(paper, 2));
    p.drawLine(QPointF(12, 4), QPointF(12, 20));
    p.setPen(pen(outline, 1.2));
    p.drawLine(QPointF(14.5, 16.5), QPointF(18, 16.5));
}

void document_properties(QPainter& p)
{
    // A label tag: the kinds of return.
    QPainterPath tag;
    // A tag with a hole and two stripes.
    tag.moveTo(3.5, 4.5);
    tag.lineTo(12.5, 4.5);
    tag.lineTo(20.5, 12.5);
    tag.lineTo(12.5, 20.5);
    tag.lineTo(3.5, 11.5);
    tag.closeSubpath();
    p.setPen(pen(outline, 1.2));
    p.setBrush(orange);
    p.drawPath(tag);
    p.setBrush(paper);
    p.drawEllipse(QPointF(7.5, 8.5), 1.8, 1.8);
    p.setPen(pen(paper, 1.4));
    p.drawLine(QPointF(10.5, 13), QPointF(14, 9.5));
    p.drawLine(QPointF(12.5, 15), QPointF(16, 11.5));
}

// The outline walks 16 slots, each 180/8 = 22.5 degrees wide. Even slots sit at outer (tooth
// tips), odd ones at inner (gaps). Each slot's arc spans 0.35 slot either side of its centre,
// 15.75 degrees in all, and the lineTo between slots draws the slanted flanks.
void gear(QPainter& p, QPointF c, double outer, double inner, const QColor& fill)
{
    QPainterPath path;
    const int teeth = 8;
    for (int i = 0; i < teeth * 2; ++i) {
        const double a0 = (i - 0.35) * M_PI / teeth;
        const double a1 = (i + 0.35) * M_PI / teeth;
        const double r = i % 2 ? inner : outer;
        const QPointF p0(c.x() + r * std::cos(a0), c.y() + r * std::sin(a0));
        const QPointF p1(c.x() + r * std::cos(a1), c.y() + r * std::sin(a1));
        // The first point starts the path; closeSubpath joins the last slot back to it.
        if (i == 0)
            path.moveTo(p0);
        else
            path.lineTo(p0);
        path.lineTo(p1);
    }
    path.closeSubpath();
    p.setPen(pen(outline, 1.1));
    p.setBrush(fill);
    p.drawPath(path);
    p.setBrush(paper);
    // The hole is 0.42 of the inner radius; with 7.2 that is about 3 units.
    p.drawEllipse(c, inner * 0.42, inner * 0.42);
}

void preferences_other(QPainter& p)
{
    // The gear centred on the grid, with outer radius 10 and inner 7.2.
    gear(p, {12, 12}, 10, 7.2, grey);
}

void application_exit(QPainter& p)
{
    // A door with a knob, and a red arrow pointing out of it.
    p.setPen(pen(outline, 1.2));
    p.setBrush(brown);
    p.drawRect(QRectF(4.5, 2.5, 10, 19));
    p.setBrush(sand);
    p.drawEllipse(QPointF(12, 12), 1, 1);
    p.setPen(pen(red, 2.4));
    p.drawLine(QPointF(12.5, 12), QPointF(21, 12));
    p.drawLine(QPointF(17.5, 8.5), QPointF(21, 12));
    p.drawLine(QPointF(17.5, 15.5), QPointF(21, 12));
}

void document_save(QPainter& p)
{
    // A disk with a cut corner, a paper shutter, a grey label and a dark slot.
    QPainterPath disk;
    disk.moveTo(3.5, 3.5);
    disk.lineTo(17.5, 3.5);
    disk.lineTo(20.5, 6.5);
    disk.lineTo(20.5, 20.5);
    disk.lineTo(3.5, 20.5);
    disk.closeSubpath();
    p.setPen(pen(outline, 1.2));
    p.setBrush(blue);
    p.drawPath(disk);
    p.setBrush(paper);
    p.drawRect(QRectF(6.5, 3.5, 10, 6));
    p.setBrush(light_grey);
    p.drawRect(QRectF(6.5, 13.5, 11, 7));
    p.setBrush(outline);
    p.drawRect(QRectF(13, 4.5, 2, 4));
}

void document_revert(QPainter& p)
{
    QPainterPath arc;
    arc.moveTo(7, 9);
    arc.cubicTo(QPointF(12, 3), QPointF(21, 6), QPointF(20, 13));
    arc.cubicTo(QPointF(19, 19), QPointF(12, 21), QPointF(8, 18));
    // drawPath fills with the current brush, so it is cleared to keep the arc an open line; the
    // blue triangle at its start is the arrow head.
    p.setBrush(Qt::NoBrush);
    p.setPen(pen(blue, 2.6));
    p.drawPath(arc);
    p.setPen(pen(outline, 1));
    p.setBrush(blue);
    p.drawPolygon(QPolygonF{{2.5, 4.5}, {10.5, 11.5}, {2.5, 13}});
}

void list_details(QPainter& p)
{
    p.setPen(pen(outline, 1.2));
    p.setBrush(paper);
    p.drawRect(QRectF(2.5, 3.5, 19, 17));
    for (int i = 0; i < 4; ++i) {
        // Four rows 4 units apart, at y 7, 11, 15 and 19, with blue and orange markers
        // alternating.
        const double y = 7 + i * 4;
        p.setPen(Qt::NoPen);
        p.setBrush(i % 2 ? orange : blue);
        p.drawRect(QRectF(5, y - 1.2, 2.4, 2.4));
        p.setPen(pen(grey, 1.3));
        p.drawLine(QPointF(9.5, y), QPointF(19, y));
    }
}

void dialog_information(QPainter& p)
{
    p.setPen(pen(outline, 1.2));
    p.setBrush(blue);
    // A blue disc with a white dot and bar.
    p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(12, 7), 1.7, 1.7);
    p.drawRoundedRect(QRectF(10.5, 10, 3, 8.5), 1, 1);
}

void document_print(QPainter& p)
{
    p.setPen(pen(outline, 1.2));
    p.setBrush(paper);
    // Paper going in, the printer body, and printed paper with lines coming out, plus a green
    // lamp.
    p.drawRect(QRectF(6.5, 2.5, 11, 7));
    p.setBrush(grey);
    p.drawRoundedRect(QRectF(2.5, 8.5, 19, 9), 1.5, 1.5);
    p.setBrush(paper);
    p.drawRect(QRectF(6.5, 14.5, 11, 7));
    text_lines(p, 17.5, 20.5, 8.5, 15.5);
    p.setPen(Qt::NoPen);
    p.setBrush(green);
    p.drawEllipse(QPointF(18.5, 11.5), 1.1, 1.1);
}

void document_send(QPainter& p)
{
    // Booked: a ledger with a tick.
    p.setPen(pen(outline, 1.2));
    p.setBrush(paper);
    p.drawRect(QRectF(6.5, 3.5, 13, 18));
    // darker(130) divides the colour's value by 1.3 for the cover, over a paper page offset behind
    // it.
    p.setBrush(green.darker(130));
    p.drawRoundedRect(QRectF(3.5, 2.5, 13, 18), 1.5, 1.5);
    p.setPen(pen(paper, 1.2));
    p.drawLine(QPointF(6, 3.5), QPointF(6, 19.5));
    p.drawLine(QPointF(9, 7.5), QPointF(14, 7.5));
    badge(p, green, 17.5, 17);
    p.setPen(pen(Qt::white, 1.8));
    // A tick drawn inside the badge.
    p.drawPolyline(QPolygonF{{14.8, 17}, {16.8, 19}, {20.2, 14.8}});
}

void edit_delete(QPainter& p)
{
    p.setPen(pen(outline, 1.2));
    p.setBrush(light_grey);
    // A bin with lid and handle, crossed in red.
    p.drawPolygon(QPolygonF{{5.5, 7.5}, {18.5, 7.5}, {17, 21.5}, {7, 21.5}});
    p.setBrush(grey);
    p.drawRoundedRect(QRectF(3.5, 4.5, 17, 3), 1, 1);
    p.drawRect(QRectF(9.5, 2.5, 5, 2));
    p.setPen(pen(red, 1.8));
    p.drawLine(QPointF(9, 11), QPointF(15, 18));
    p.drawLine(QPointF(15, 11), QPointF(9, 18));
}

void edit_find(QPainter& p)
{
    // The handle is drawn first so the lens covers its inner end. drawArc takes angles in
    // sixteenths of a degree, so the highlight starts at 100 degrees and spans 70.
    p.setPen(pen(outline, 3.2));
    p.drawLine(QPointF(14.5, 14.5), QPointF(20.5, 20.5));
    p.setPen(pen(outline, 1.6));
    p.setBrush(light_blue);
    p.drawEllipse(QPointF(9.5, 9.5), 6.5, 6.5);
    p.setPen(pen(Qt::white, 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(5.5, 5.5, 8, 8), 100 * 16, 70 * 16);
}

// name is the theme name used as the file's base name; draw paints on the 24 grid.
struct Icon {
    const char* name;
    std::function<void(QPainter&)> draw;
};

}  // namespace

int main(int argc, char** argv)
{
    // The platform has to be chosen before the application object exists; offscreen lets the tool
    // run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Checked after QGuiApplication has taken its own options out of argc and argv, so only the
    // folder is counted. Exit code 2 is for usage, 1 for a failed write.
    if (argc != 2) {
        std::fprintf(stderr, "usage: orbisk-draw-icons FOLDER\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // Creates the folder and any missing parents; a failure here shows up as a failed save below.
    QDir().mkpath(out.path());
    const std::vector<Icon> icons = {
        {"document-new", document_new},
        {"view-filter", view_filter},
        {"preferences-system", preferences_system},
        {"package-x-generic", package},
        {"document-properties", document_properties},
        {"preferences-other", preferences_other},
        {"application-exit", application_exit},
        {"document-save", document_save},
        {"document-revert", document_revert},
        {"view-list-details", list_details},
        {"dialog-information", dialog_information},
        {"document-print", document_print},
        {"document-send", document_send},
        {"edit-delete", edit_delete},
        {"edit-find", edit_find},
    };
    for (const Icon& icon : icons) {
        // Each icon at four sizes, for example edit-find-16.png through edit-find-48.png.
        for (const int size : {16, 24, 32, 48}) {
            // A transparent premultiplied image, so antialiased edges blend onto any background.
            QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            // Maps the 24 grid onto the image: a factor of 16/24, about 0.67, for the smallest
            // size.
            p.scale(size / 24.0, size / 24.0);
            icon.draw(p);
            // The painter is ended before saving, so all painting is in the image.
            p.end();
            const QString file = out.filePath(QStringLiteral("%1-%2.png").arg(QLatin1String(icon.name)).arg(size));
            // Stops at the first failed write with exit code 1; files already written stay.
            if (!image.save(file)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
                return 1;
            }
        }
    }
    // Counts icons, not files: each icon wrote four.
    std::printf("%zu icons written to %s\n", icons.size(), qPrintable(out.path()));
    return 0;
}
