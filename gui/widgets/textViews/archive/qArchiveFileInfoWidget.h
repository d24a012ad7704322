#pragma once
// The attributes of the archived record the browser has current, as a
// two-level tree (station, pre-flight, flight, additional), and once the
// file's full telemetry is loaded a chart of its filtered temperature and
// humidity against height. It asks the archive for the full data and builds
// on every refresh until the entry arrives loaded; a file whose full load
// failed shows the reason and is asked for again only when chosen anew.
#include <QWidget>

#include <memory>
#include <string>

class QTreeWidget;
class QVBoxLayout;
class simpleDrawingWidget;

namespace archive {
class archiveController;
}
namespace dt {
class trString;
}
namespace kvApp {
class kvApplication;
}
namespace kvOptions {
class optionsInterface;
}
namespace meteoSession {
class telemetryDataClass;
}

class QArchiveFileInfoWidget : public QWidget {
    Q_OBJECT
public:
    // archive: the controller whose entries it shows; null: none.
    QArchiveFileInfoWidget(kvApp::kvApplication& application, archive::archiveController* archive, QWidget* parent);

    void setFile(const std::string& fileName);
    void refresh();
    void clearInfo();
    void addInfoLine(const QString& section, kvOptions::optionsInterface& attributes, const QString& caption,
                     const std::string& key);

    const std::string& fileName() const { return fileName_; }
    bool isComplete() const { return complete_; }
    // Null until built.
    QTreeWidget* detailsTree() const { return details_; }
    simpleDrawingWidget* chart() const { return chart_; }

private:
    void addErrorLine(const dt::trString& reason);
    void buildChart(const std::shared_ptr<meteoSession::telemetryDataClass>& data);

    kvApp::kvApplication& app_;
    archive::archiveController* const archive_;
    std::string fileName_;
    bool complete_ = true;
    bool fullAsked_ = false; // since the last setFile
    QTreeWidget* details_ = nullptr;
    simpleDrawingWidget* chart_ = nullptr; // owned through the widget tree
    QVBoxLayout* layout_ = nullptr;
};
