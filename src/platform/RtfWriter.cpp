/*
 * Turns a rich-text document into RTF. Writer walks the blocks and their fragments, and each run
 * asks fontIndex() and, if it has a colour, colorIndex() for table numbers, which adds new entries
 * along the way. The header with those tables is therefore put together after the body, though it
 * comes first in the output. HTML takes the same path once QTextDocument has parsed it. Text
 * passes through appendEscaped(), which leaves only ASCII.
 */
#include "RtfWriter.h"

#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextList>
#include <QUrl>

#include <cmath>

namespace kavu {

namespace {

constexpr int twipsPerPixel = 15; // 1 px = 0.75 pt = 15 twips
// A quarter of an inch: each level moves the text by two of these, and the marker takes up one.
constexpr int twipsPerLevel = 360;

// One UTF-16 unit at a time: RTF's \uN takes signed 16-bit values, and a
// character outside the basic plane is its two surrogates.
void appendEscaped(QByteArray& out, QStringView text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\\' || u == u'{' || u == u'}') {
            out += '\\';
            out += char(u);
        } else if (u == u'\t') {
            out += "\\tab ";
        } else if (u == 0x2028 || u == u'\n') {
            out += "\\line ";
        } else if (u == 0x2029) {
            out += "\\par ";
        } else if (u == 0x00A0) {
            out += "\\~";
        } else if (u < 0x20 || u == 0xFFFC) {
            // Control characters and object placeholders carry no text.
        } else if (u < 0x80) {
            out += char(u);
        } else {
            out += "\\u" + QByteArray::number(int(qint16(u))) + '?';
        }
    }
}

class Writer {
public:
    explicit Writer(const QTextDocument& document) : m_document(document)
    {
        m_defaultFamily = document.defaultFont().family();
        if (m_defaultFamily.isEmpty())
            m_defaultFamily = QStringLiteral("Helvetica");
        // Registered first so that it gets index 0, which \deff0 in the header names as the
        // default font.
        fontIndex(m_defaultFamily, false);
    }

    QByteArray write()
    {
        QByteArray body;
        for (QTextBlock block = m_document.begin(); block.isValid(); block = block.next())
            writeBlock(body, block);

        QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
        for (qsizetype i = 0; i < m_fonts.size(); ++i) {
            out += "{\\f" + QByteArray::number(i) + (m_fonts[i].monospace ? "\\fmodern" : "\\fswiss")
                + "\\fcharset0 ";
            appendEscaped(out, m_fonts[i].family);
            out += ";}";
        }
        // The bare semicolon is entry 0, the automatic colour, so the listed colours start at 1,
        // as colorIndex() counts them.
        out += "}\n{\\colortbl;";
        for (const QColor& color : m_colors)
            out += "\\red" + QByteArray::number(color.red()) + "\\green" + QByteArray::number(color.green())
                + "\\blue" + QByteArray::number(color.blue()) + ';';
        out += "}\n";
        out += body;
        out += "}\n";
        return out;
    }

private:
    struct Font {
        QString family;
        bool monospace;
    };

    int fontIndex(const QString& family, bool monospace)
    {
        for (qsizetype i = 0; i < m_fonts.size(); ++i)
            if (m_fonts[i].family == family && m_fonts[i].monospace == monospace)
                return int(i);
        m_fonts.append(Font{family, monospace});
        return int(m_fonts.size() - 1);
    }

    int colorIndex(const QColor& color)
    {
        const QColor opaque = color.toRgb();
        // The comparison leaves out alpha, which the table does not hold: colours that differ only
        // in transparency share an entry.
        for (qsizetype i = 0; i < m_colors.size(); ++i)
            if (m_colors[i].rgb() == opaque.rgb())
                return int(i + 1); // 0 is the automatic colour
        m_colors.append(opaque);
        return int(m_colors.size());
    }

    static int pixelsToTwips(qreal pixels) { return int(std::lround(pixels * twipsPerPixel)); }

    void writeBlock(QByteArray& out, const QTextBlock& block)
    {
        const QTextBlockFormat format = block.blockFormat();
        int left = pixelsToTwips(format.leftMargin()) + format.indent() * 2 * twipsPerLevel;
        int firstLine = pixelsToTwips(format.textIndent());
        QByteArray marker;
        // A list item hangs: at level 1 without other margins, left is 720 and firstLine is -360,
        // so the marker stands at 360 twips and the tab stop at 720 lines its text up with the
        // wrapped lines. The block's own text indent is replaced.
        if (QTextList* list = block.textList()) {
            const int level = std::max(1, list->format().indent());
            left += level * 2 * twipsPerLevel;
            firstLine = -twipsPerLevel;
            marker = listMarker(*list, block, level);
        }

        // Resets the paragraph properties, which RTF otherwise carries over from the paragraph
        // before; that is why zero margins and left alignment can go unwritten.
        out += "\\pard";
        if (left > 0)
            out += "\\li" + QByteArray::number(left);
        if (firstLine != 0)
            out += "\\fi" + QByteArray::number(firstLine);
        if (!marker.isEmpty())
            out += "\\tx" + QByteArray::number(left);
        if (const int before = pixelsToTwips(format.topMargin()); before > 0)
            out += "\\sb" + QByteArray::number(before);
        if (const int after = pixelsToTwips(format.bottomMargin()); after > 0)
            out += "\\sa" + QByteArray::number(after);
        switch (format.alignment() & Qt::AlignHorizontal_Mask) {
        case Qt::AlignHCenter:
            out += "\\qc";
            break;
        case Qt::AlignRight:
            out += "\\qr";
            break;
        case Qt::AlignJustify:
            out += "\\qj";
            break;
        default:
            break;
        }
        // The space ends the last control word and is not part of the text. Without it, text that
        // starts with a digit would be read as that word's number.
        out += ' ';
        if (!marker.isEmpty())
            out += '{' + marker + "\\tab}";
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid())
                writeFragment(out, fragment);
        }
        out += "\\par\n";
    }

    // The three bullet styles get fixed characters; other styles take the text Qt computes for the
    // item. If that is empty, a bullet chosen by level stands in, so the marker is never empty.
    static QByteArray listMarker(QTextList& list, const QTextBlock& block, int level)
    {
        QByteArray marker;
        switch (list.format().style()) {
        case QTextListFormat::ListDisc:
            appendEscaped(marker, u"\u2022");
            break;
        case QTextListFormat::ListCircle:
            appendEscaped(marker, u"\u25E6");
            break;
        case QTextListFormat::ListSquare:
            appendEscaped(marker, u"\u25AA");
            break;
        default:
            appendEscaped(marker, list.itemText(block));
            break;
        }
        if (marker.isEmpty())
            appendEscaped(marker, level > 1 ? u"\u25E6" : u"\u2022");
        return marker;
    }

    void writeFragment(QByteArray& out, const QTextFragment& fragment)
    {
        const QTextCharFormat format = fragment.charFormat();
        // The braces confine the formatting to this run, so nothing has to be switched off
        // afterwards.
        QByteArray run = "{";
        if (format.fontWeight() >= QFont::Bold)
            run += "\\b";
        if (format.fontItalic())
            run += "\\i";
        if (format.fontUnderline())
            run += "\\ul";
        if (format.fontStrikeOut())
            run += "\\strike";

        // Qt reads <code> as the generic family "monospace", which word
        // processors do not know by that name.
        QString family = format.fontFamilies().toStringList().value(0);
        const bool generic = family.compare(QStringLiteral("monospace"), Qt::CaseInsensitive) == 0;
        const bool monospace = format.fontFixedPitch() || generic;
        if (family.isEmpty() || generic)
            family = monospace ? QStringLiteral("Courier New") : m_defaultFamily;
        run += "\\f" + QByteArray::number(fontIndex(family, monospace));

        // RTF counts font sizes in half points. A size in pixels is converted first: 16 px gives
        // 12 pt and so \fs24. With neither size set, none is written.
        qreal points = format.fontPointSize();
        if (points <= 0 && format.hasProperty(QTextFormat::FontPixelSize))
            points = format.intProperty(QTextFormat::FontPixelSize) * 0.75;
        if (points > 0)
            run += "\\fs" + QByteArray::number(std::lround(points * 2));
        if (format.foreground().style() != Qt::NoBrush)
            run += "\\cf" + QByteArray::number(colorIndex(format.foreground().color()));
        run += ' ';
        appendEscaped(run, fragment.text());
        run += '}';

        // A link becomes a field, with the address in its instruction and the formatted run as the
        // visible result; an anchor without an address stays an ordinary run.
        const QString href = format.isAnchor() ? format.anchorHref() : QString();
        if (href.isEmpty()) {
            out += run;
            return;
        }
        // Encoded, the address holds no quotation mark to end the field early.
        QByteArray target;
        appendEscaped(target, QString::fromLatin1(QUrl(href).toEncoded()));
        out += "{\\field{\\*\\fldinst{HYPERLINK \"" + target + "\"}}{\\fldrslt" + run + "}}";
    }

    const QTextDocument& m_document;
    QString m_defaultFamily;
    QList<Font> m_fonts;
    QList<QColor> m_colors;
};

} // namespace

QByteArray RtfWriter::fromDocument(const QTextDocument& document)
{
    return Writer(document).write();
}

std::optional<QByteArray> RtfWriter::fromHtml(const QString& html)
{
    // QTextDocument's fonts need a QGuiApplication; with none, or only a core application, the
    // caller gets nullopt.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return std::nullopt;
    QTextDocument document;
    document.setHtml(html);
    return fromDocument(document);
}

} // namespace kavu
