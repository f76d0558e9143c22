/*
 * Draws the interface's symbols from the desktop's icon theme. A view's symbol name becomes an
 * image address with an optional tint; Qt Quick hands the part after the provider's name to the
 * image provider, which splits it again, looks the symbol up in a fixed table and paints the icon
 * in the tint. The address format is thus shared by the code that builds it and the code that
 * parses it, and both must change together. The theme's search paths and name are set up
 * separately, and theme lookups depend on them.
 */
#include "Symbols.h"

#include "foundation/Log.h"

#include <QHash>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QStandardPaths>
#include <QUrlQuery>

namespace kavu {

namespace {

// Maps each symbol name to an icon name; the match is exact and case-sensitive. Several symbols
// may share one icon, as "mic" and "waveform.badge.mic" do. An icon name starting with "kavu-" is
// loaded from the application's resources instead of the theme, so a new entry of that kind needs
// an SVG of the same name under ":/kavu/icons".
const QHash<QString, QString>& table()
{
    // Built on the first call and kept for the rest of the run, so the reference returned stays
    // valid and lookups copy no table. Were a key listed twice, the later entry would win.
    static const QHash<QString, QString> names{
        {QStringLiteral("waveform"), QStringLiteral("audio-x-generic-symbolic")},
        // Kavu's own mark, idle and recording (the tray).
        {QStringLiteral("kavu.mark"), QStringLiteral("kavu-mark-symbolic")},
        {QStringLiteral("kavu.mark.recording"), QStringLiteral("kavu-mark-recording-symbolic")},
        {QStringLiteral("waveform.circle.fill"), QStringLiteral("media-record-symbolic")},
        {QStringLiteral("record.circle"), QStringLiteral("media-record-symbolic")},
        {QStringLiteral("stop.circle.fill"), QStringLiteral("media-playback-stop-symbolic")},
        {QStringLiteral("person.2.wave.2"), QStringLiteral("system-users-symbolic")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("dialog-warning-symbolic")},
        {QStringLiteral("xmark"), QStringLiteral("window-close-symbolic")},
        {QStringLiteral("gearshape"), QStringLiteral("emblem-system-symbolic")},
        {QStringLiteral("power"), QStringLiteral("system-shutdown-symbolic")},
        {QStringLiteral("mic.slash"), QStringLiteral("microphone-disabled-symbolic")},
        {QStringLiteral("speaker.slash"), QStringLiteral("audio-volume-muted-symbolic")},
        {QStringLiteral("calendar.badge.exclamationmark"), QStringLiteral("x-office-calendar-symbolic")},
        {QStringLiteral("arrow.right"), QStringLiteral("go-next-symbolic")},
        {QStringLiteral("arrow.down.circle.fill"), QStringLiteral("software-update-available-symbolic")},
        // The settings window.
        {QStringLiteral("person.crop.circle"), QStringLiteral("avatar-default-symbolic")},
        {QStringLiteral("text.badge.star"), QStringLiteral("format-justify-left-symbolic")},
        {QStringLiteral("slider.horizontal.3"), QStringLiteral("preferences-other-symbolic")},
        {QStringLiteral("checkmark.circle"), QStringLiteral("object-select-symbolic")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("object-select-symbolic")},
        {QStringLiteral("arrow.down.circle"), QStringLiteral("folder-download-symbolic")},
        {QStringLiteral("key.fill"), QStringLiteral("dialog-password-symbolic")},
        {QStringLiteral("trash"), QStringLiteral("user-trash-symbolic")},
        {QStringLiteral("apple.logo"), QStringLiteral("computer-symbolic")},
        {QStringLiteral("globe"), QStringLiteral("web-browser-symbolic")},
        // The library window.
        {QStringLiteral("checklist"), QStringLiteral("view-list-bullet-symbolic")},
        {QStringLiteral("sparkle.magnifyingglass"), QStringLiteral("system-search-symbolic")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("edit-find-symbolic")},
        {QStringLiteral("number"), QStringLiteral("folder-projects-symbolic")},
        {QStringLiteral("folder"), QStringLiteral("folder-symbolic")},
        {QStringLiteral("calendar.badge.clock"), QStringLiteral("appointment-soon-symbolic")},
        {QStringLiteral("clock.arrow.circlepath"), QStringLiteral("document-open-recent-symbolic")},
        {QStringLiteral("square.and.arrow.down"), QStringLiteral("document-open-symbolic")},
        {QStringLiteral("doc.text"), QStringLiteral("x-office-document-symbolic")},
        {QStringLiteral("text.bubble"), QStringLiteral("chat-message-new-symbolic")},
        {QStringLiteral("sparkles"), QStringLiteral("starred-symbolic")},
        {QStringLiteral("exclamationmark.triangle"), QStringLiteral("dialog-warning-symbolic")},
        {QStringLiteral("person.2.badge.gearshape"), QStringLiteral("system-users-symbolic")},
        {QStringLiteral("person.wave.2"), QStringLiteral("avatar-default-symbolic")},
        {QStringLiteral("arrow.triangle.turn.up.right.circle"), QStringLiteral("mail-forward-symbolic")},
        {QStringLiteral("folder.badge.plus"), QStringLiteral("folder-new-symbolic")},
        {QStringLiteral("lightbulb"), QStringLiteral("dialog-information-symbolic")},
        // The onboarding.
        {QStringLiteral("person.2.slash"), QStringLiteral("system-users-symbolic")},
        {QStringLiteral("lock.shield"), QStringLiteral("security-high-symbolic")},
        {QStringLiteral("lock"), QStringLiteral("changes-prevent-symbolic")},
        {QStringLiteral("person.text.rectangle"), QStringLiteral("user-info-symbolic")},
        {QStringLiteral("waveform.badge.mic"), QStringLiteral("audio-input-microphone-symbolic")},
        {QStringLiteral("mic"), QStringLiteral("audio-input-microphone-symbolic")},
        {QStringLiteral("speaker.wave.2"), QStringLiteral("audio-volume-high-symbolic")},
        {QStringLiteral("bell"), QStringLiteral("preferences-system-notifications-symbolic")},
        {QStringLiteral("calendar"), QStringLiteral("x-office-calendar-symbolic")},
        {QStringLiteral("circle"), QStringLiteral("radio-symbolic")},
        // Something to do: a touchpad reads as "laptop", not as a step to take.
        {QStringLiteral("hand.tap.fill"), QStringLiteral("emblem-important-symbolic")},
        {QStringLiteral("exclamationmark.bubble"), QStringLiteral("dialog-information-symbolic")},
        {QStringLiteral("key"), QStringLiteral("dialog-password-symbolic")},
        {QStringLiteral("envelope"), QStringLiteral("mail-unread-symbolic")},
        {QStringLiteral("envelope.badge"), QStringLiteral("mail-unread-symbolic")},
        {QStringLiteral("text.magnifyingglass"), QStringLiteral("edit-find-symbolic")},
        {QStringLiteral("person.crop.circle.badge.plus"), QStringLiteral("contact-new-symbolic")},
        {QStringLiteral("checkmark.seal"), QStringLiteral("object-select-symbolic")},
        {QStringLiteral("wifi"), QStringLiteral("network-wireless-symbolic")},
        {QStringLiteral("battery.75percent"), QStringLiteral("battery-level-70-symbolic")},
        // The to-do list.
        {QStringLiteral("chevron.left"), QStringLiteral("go-previous-symbolic")},
        {QStringLiteral("chevron.right"), QStringLiteral("pan-end-symbolic")},
        {QStringLiteral("chevron.down"), QStringLiteral("pan-down-symbolic")},
        {QStringLiteral("square"), QStringLiteral("checkbox-symbolic")},
        {QStringLiteral("checkmark.square.fill"), QStringLiteral("checkbox-checked-symbolic")},
        {QStringLiteral("minus.square"), QStringLiteral("checkbox-mixed-symbolic")},
        {QStringLiteral("video"), QStringLiteral("camera-video-symbolic")},
        {QStringLiteral("square.and.pencil"), QStringLiteral("document-edit-symbolic")},
        {QStringLiteral("calendar.badge.checkmark"), QStringLiteral("x-office-calendar-symbolic")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("edit-clear-symbolic")},
        {QStringLiteral("bell.slash"), QStringLiteral("notifications-disabled-symbolic")},
        {QStringLiteral("doc.on.doc"), QStringLiteral("edit-copy-symbolic")},
        {QStringLiteral("square.and.arrow.up"), QStringLiteral("document-send-symbolic")},
        {QStringLiteral("checkmark"), QStringLiteral("object-select-symbolic")},
        {QStringLiteral("pencil"), QStringLiteral("document-edit-symbolic")},
        // The meeting page.
        {QStringLiteral("checkmark.square"), QStringLiteral("checkbox-checked-symbolic")},
        {QStringLiteral("questionmark.circle"), QStringLiteral("help-about-symbolic")},
        {QStringLiteral("plus.circle"), QStringLiteral("list-add-symbolic")},
        {QStringLiteral("paperplane"), QStringLiteral("mail-send-symbolic")},
        {QStringLiteral("chevron.up"), QStringLiteral("pan-up-symbolic")},
        {QStringLiteral("ellipsis.circle"), QStringLiteral("view-more-symbolic")},
        {QStringLiteral("arrow.up"), QStringLiteral("go-up-symbolic")},
        {QStringLiteral("hand.thumbsup"), QStringLiteral("kavu-thumbs-up-symbolic")},
        {QStringLiteral("hand.thumbsup.fill"), QStringLiteral("kavu-thumbs-up-filled-symbolic")},
        {QStringLiteral("hand.thumbsdown"), QStringLiteral("kavu-thumbs-down-symbolic")},
        {QStringLiteral("hand.thumbsdown.fill"), QStringLiteral("kavu-thumbs-down-filled-symbolic")},
        // The summary tab's empty state and the status area's step: a star
        // would read as "favourite".
        {QStringLiteral("doc.plaintext"), QStringLiteral("text-x-generic-symbolic")},
        {QStringLiteral("hourglass"), QStringLiteral("content-loading-symbolic")},
    };
    return names;
}

} // namespace

// Gives an empty string for a symbol the table lacks; requestPixmap() relies on that to log the
// gap.
QString Symbols::iconName(const QString& symbol)
{
    return table().value(symbol);
}

QString Symbols::source(const QString& symbol, const QColor& tint)
{
    // The provider has to be added to the QML engine under the id "symbol", or these addresses
    // lead nowhere.
    QString source = QStringLiteral("image://symbol/") + symbol;
    // Hex without "#", which would end the address's path.
    if (tint.isValid())
        source += QStringLiteral("?tint=") + tint.name(QColor::HexArgb).mid(1);
    return source;
}

// Prepares the theme lookup that requestPixmap() uses. The order matters: the search paths are
// extended first, because the check for a usable theme at the end searches them. A second call
// adds no path twice.
void Symbols::useIconTheme()
{
    // Paths Qt already knows stay in front, so the ones added below are searched after them.
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        // A data folder such as "/usr/share" gives "/usr/share/icons".
        const QString icons = data + QStringLiteral("/icons");
        if (!paths.contains(icons))
            paths << icons;
    }
    QIcon::setThemeSearchPaths(paths);
    // Kavu's own symbols, where the theme has none of that name.
    QStringList fallback = QIcon::fallbackSearchPaths();
    // Appended, so fallback folders set earlier keep their precedence.
    if (!fallback.contains(QStringLiteral(":/kavu/icons")))
        QIcon::setFallbackSearchPaths(fallback << QStringLiteral(":/kavu/icons"));
    // One icon from the table stands as the test for the whole theme: a theme without it, or no
    // theme name at all, is replaced by Adwaita. The name is set even if Adwaita is not installed,
    // as nothing here checks for it.
    if (QIcon::themeName().isEmpty() || !QIcon::hasThemeIcon(QStringLiteral("media-record-symbolic")))
        QIcon::setThemeName(QStringLiteral("Adwaita"));
}

// The Pixmap type makes Qt Quick call requestPixmap(); a provider of the Image type would be asked
// through requestImage() instead.
SymbolImageProvider::SymbolImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Pixmap)
{
}

QPixmap SymbolImageProvider::requestPixmap(const QString& id, QSize* size, const QSize& requestedSize)
{
    // An image that names no source size passes an invalid one and gets 16 by 16.
    const QSize wanted = requestedSize.isValid() ? requestedSize : QSize(16, 16);
    // Stays at -1 when there is no query; the whole id is then the symbol and the tint is invalid.
    // In "mic?tint=ffff0000" it is 3, and the query text starts at 4.
    const qsizetype query = id.indexOf(u'?');
    const QString symbol = query < 0 ? id : id.left(query);
    // Puts back the "#" that source() cut off, since QColor needs it to read hex digits. A query
    // without a readable tint gives an invalid colour, and the icon is left as drawn.
    const QColor tint = query < 0 ? QColor()
        : QColor(u'#' + QUrlQuery(id.mid(query + 1)).queryItemValue(QStringLiteral("tint")));
    const QString name = Symbols::iconName(symbol);
    // Only logged: the request goes on with the empty name, and the view gets whatever that lookup
    // yields.
    if (name.isEmpty())
        logWarning(QStringLiteral("no icon for the symbol %1").arg(symbol));
    // Kavu's own symbols straight from its resources: no theme has them, and
    // missing in the theme first cost a search of every theme folder (the
    // first miss of a run also reads the fallback theme's index).
    const QIcon icon = name.startsWith(QLatin1StringView("kavu-"))
        ? QIcon(QStringLiteral(":/kavu/icons/%1.svg").arg(name))
        : QIcon::fromTheme(name);
    // The theme may hold no icon of that name, which gives a null pixmap, or only a smaller one
    // than wanted.
    QPixmap pixmap = icon.pixmap(wanted);
    // A null pixmap is left out because a painter cannot draw on it.
    if (tint.isValid() && !pixmap.isNull()) {
        // Symbolic icons are one colour: keep their shape, change the colour.
        QPainter painter(&pixmap);
        // SourceIn takes the colour from the fill and multiplies its alpha by that of the pixel
        // beneath. With an opaque tint, a clear pixel stays clear and an edge pixel of alpha 128
        // keeps 128, so smooth edges survive; the default mode would give a solid rectangle.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // The rectangle counts device pixels, so at a pixel ratio above 1 it reaches past the
        // painter's logical area and still covers the whole icon.
        painter.fillRect(pixmap.rect(), tint);
    }
    // Reports the size really drawn, which can differ from the one wanted; the caller may pass no
    // pointer.
    if (size)
        *size = pixmap.size();
    return pixmap;
}

} // namespace kavu
