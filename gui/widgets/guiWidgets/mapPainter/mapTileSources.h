#pragma once
// The tile sources of the session map: five web tile servers, each with an
// id (also its folder in the disk tile cache), a caption, zoom limits and
// its mirror URL templates. The templates are application options, one per
// source (mirrors separated by white space), so a station can point a source
// at other hosts; the satellite source's access key is an option of its own,
// secret: never logged, blanked in log reports, shown hidden in tile URLs.
#include <QList>
#include <QString>
#include <QStringList>

#include <string>

namespace kvApp {
class kvApplication;
}

struct tileSource_t {
    QStringList urls; // mirror URL templates with "${x}", "${y}", "${z}"
    QString id;
    int minZoom = 3;
    int maxZoom = 16;
    QString caption; // translated when the table is built
    // Texts of the URLs that log lines show hidden (the access key).
    QStringList secrets;
};

namespace mapTileSources {

inline constexpr const char* trContext = "telemetryMapWidget";
inline constexpr int sourceCount = 5;
inline constexpr int satelliteIndex = 1;
// The satellite source's key option (short key; the full key is the
// application id, "." and this) and its default.
inline constexpr const char* accessKeyKey = "mapTiles.mtilersat.key";
inline constexpr const char* defaultAccessKey = "Hq7Zk2WmPd4Nx8Rv1Tb5";
// The query key the access key goes out under.
inline constexpr const char* accessKeyQuery = "key";

// The short key of a source's templates option: "mapTiles." + id + ".urls".
std::string templatesKey(const QString& id);

// Declares the templates and the key options with the application's
// configuration (once per application; later calls find them declared).
void declareOptions(kvApp::kvApplication* application);

// The table in menu order, templates and key from the application options
// (the defaults without an application).
QList<tileSource_t> buildTable(kvApp::kvApplication* application);

// The templates and key as a source's URL templates: the access key goes
// into the query of every template (percent-encoded).
QStringList withAccessKey(const QStringList& templates, const QString& key);

} // namespace mapTileSources
