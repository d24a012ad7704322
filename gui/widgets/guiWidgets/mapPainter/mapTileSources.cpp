#include "gui/widgets/guiWidgets/mapPainter/mapTileSources.h"

#include "appCore/kvAppConfiguration.h"
#include "appCore/kvApplication.h"
#include "options/kvOptionDescriptor.h"
#include "options/kvOptionsHolder.h"
#include "options/secretKeys.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QUrl>

namespace mapTileSources {

namespace {

struct sourceRow_t {
    const char* id;
    const char* caption;
    const char* templates;
};

// The hosts are the public servers of each source.
const sourceRow_t sourceRows[sourceCount] = {
    {"osm", QT_TRANSLATE_NOOP("telemetryMapWidget", "OpenStreetMap"),
     "https://a.tile.openstreetmap.org/${z}/${x}/${y}.png "
     "https://b.tile.openstreetmap.org/${z}/${x}/${y}.png "
     "https://c.tile.openstreetmap.org/${z}/${x}/${y}.png"},
    {"mtilersat", QT_TRANSLATE_NOOP("telemetryMapWidget", "Map tiler (SAT)"),
     "https://api.maptiler.com/tiles/satellite/${z}/${x}/${y}.jpg"},
    {"osmintl", QT_TRANSLATE_NOOP("telemetryMapWidget", "OSM intel (wikimedia)"),
     "https://maps.wikimedia.org/osm-intl/${z}/${x}/${y}.png"},
    {"toner", QT_TRANSLATE_NOOP("telemetryMapWidget", "Toner (stamen)"),
     "http://tile.stamen.com/toner/${z}/${x}/${y}.png"},
    {"wcol", QT_TRANSLATE_NOOP("telemetryMapWidget", "Watercolor (stamen)"),
     "http://tile.stamen.com/watercolor/${z}/${x}/${y}.jpg"},
};

constexpr int minZoom = 3;
constexpr int maxZoom = 16;

// Secret before any options file is read, so that its loading never logs the key.
const bool accessKeyIsSecret = (kvOptions::addSecretKeySuffix(accessKeyKey), true);

std::string fullKey(const kvApp::kvApplication& application, const std::string& shortKey) {
    return application.getAppId() + "." + shortKey;
}

} // namespace

std::string templatesKey(const QString& id) {
    return "mapTiles." + id.toStdString() + ".urls";
}

void declareOptions(kvApp::kvApplication* application) {
    (void)accessKeyIsSecret;
    kvOptions::addSecretKeySuffix(accessKeyKey);
    auto configuration = application ? application->getConfiguration() : nullptr;
    if (!configuration || configuration->findDescriptor(0, kvOptions::ownerApplication, accessKeyKey))
        return;
    auto declare = [&](const std::string& key, int32_t order, const char* caption, const char* value) {
        auto d = configuration->makeDescriptor(application->getAppId(), kvOptions::ownerApplication);
        if (!d)
            return d;
        d->setPage(QT_TRANSLATE_NOOP("telemetryMapWidget", "Map"))
            .setKey(key)
            .setValueType(kvOptions::dvtString)
            .setGroup(QT_TRANSLATE_NOOP("telemetryMapWidget", "Tile servers"))
            .setOwnerClass(trContext)
            .setOrder(order)
            .setCaption(caption)
            .setDefaultString(value);
        return d;
    };
    for (int i = 0; i < sourceCount; ++i) {
        const sourceRow_t& row = sourceRows[i];
        // The value: the mirrors' URL templates with ${x}, ${y} and ${z},
        // separated by spaces.
        if (auto d = declare(templatesKey(row.id), 10 * (i + 1), row.caption, row.templates))
            d->commit(configuration, d);
    }
    if (auto d = declare(accessKeyKey, 25, QT_TRANSLATE_NOOP("telemetryMapWidget", "Map tiler access key"),
                         defaultAccessKey))
        d->setPassword(true).commit(configuration, d);
}

QStringList withAccessKey(const QStringList& templates, const QString& key) {
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(key));
    QStringList urls;
    for (const QString& t : templates)
        urls.append(t + (t.contains('?') ? "&" : "?") + accessKeyQuery + "=" + encoded);
    return urls;
}

QList<tileSource_t> buildTable(kvApp::kvApplication* application) {
    std::shared_ptr<kvOptions::kvOptionsHolder> options = application ? application->getOptions() : nullptr;
    auto text = [&](const std::string& shortKey, const char* value) {
        return QString::fromStdString(options ? options->getString(fullKey(*application, shortKey), value)
                                              : value);
    };
    QList<tileSource_t> table;
    for (int i = 0; i < sourceCount; ++i) {
        const sourceRow_t& row = sourceRows[i];
        tileSource_t source;
        source.id = row.id;
        source.caption = QCoreApplication::translate(trContext, row.caption);
        source.minZoom = minZoom;
        source.maxZoom = maxZoom;
        source.urls =
            text(templatesKey(row.id), row.templates).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
        if (i == satelliteIndex) {
            const QString key = text(accessKeyKey, defaultAccessKey);
            source.urls = withAccessKey(source.urls, key);
            if (!key.isEmpty())
                source.secrets = QStringList{key, QString::fromLatin1(QUrl::toPercentEncoding(key))};
        }
        table.append(source);
    }
    return table;
}

} // namespace mapTileSources
