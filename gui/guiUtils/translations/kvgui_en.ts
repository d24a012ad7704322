<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>DesignConfig</name>
    <message>
        <source>Design theme</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Design scheme</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Light theme</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dark theme</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QColorBox</name>
    <message>
        <source>Wind speed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wind direction</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Temperature</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Humidity</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Graphic color 1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Graphic color 2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Graphic color 3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Graphic color 4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Graphic color 5</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Graphic color 6</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Graphic color 7</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Graphic color 8</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QLineTypeBox</name>
    <message>
        <source>1px solid</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2px solid</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>3px solid</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>4px solid</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1px dash</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2px dash</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>3px dash</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>4px dash</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1px dot</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2px dot</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>3px dot</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>4px dot</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QSpecpointsToolBar</name>
    <message>
        <source>Information</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit points</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear spec-point</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search spec-point</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Operations</source>
        <translation></translation>
    </message>
</context>
<context>
    <name>QTelemetryToolBar</name>
    <message>
        <source>Open</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save as</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Put to archive</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Operations</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recalculate rad correction</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Change surface pressure...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Set start point</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File %1 already exists.<byte value="xd"/>
Do you want to replace it?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error while saving file: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All formats (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open/import File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Can not open file!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>zoro file (*.zoro)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Telemetry lockings exist! Can not recalculate!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Telemetry lockings exist! Can not change surface pressure!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Change surface pressure value</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Input new surface pressure (hPa):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Telemetry lockings exist! Can not set start point!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid index! Can not set start point!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to prepare export data.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 (*.%2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to start exporting file</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>qmodelPreflyData</name>
    <message>
        <source>preflyData</source>
        <translation>Data</translation>
    </message>
    <message>
        <source>preflyVal</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>preflyDesctiption</source>
        <translation>Description</translation>
    </message>
</context>
<context>
    <name>QNotifyWidget</name>
    <message>
        <source>[X]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hide</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>aboutWidget</name>
    <message>
        <source>&lt;h3&gt;Application features&lt;/h3&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;h3&gt;Application components&lt;/h3&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;h3&gt;File formats&lt;/h3&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;h3&gt;Meteo sonde decoders&lt;/h3&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;h3&gt;Hardware set&lt;/h3&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Version: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Build: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>GUI: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>:/styles/versions_en.html</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Options and configuration file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Task control</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Notifications</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Crash handling and recovery</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Telemetry processing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fly-up state machine</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Special points</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>EGM geoid heights</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Locator control protocol</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dark and light designs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Log cleaner</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Data cache</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>criticalFaultDialog</name>
    <message>
        <source>Critical fault</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recovery restart</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ignore</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close app</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error source task:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error message:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Detail information:</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mainWindowWidget</name>
    <message>
        <source>View</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Telemetry</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kestrovin %1.%2.%3 [%4]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to initate application shutdown.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>User interface</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Windowed/fullscreen mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>F11</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fullscreen on monitor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Monitor #%1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Design theme</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pane selector</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>F%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Active session</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Application</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tools</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hardware</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Minimize window</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ALT+F1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close application</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ALT+F4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Information</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About application</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Simulate file...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>System tools</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Debug tools</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show log</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Configure logging</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Make debug report</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Executing tasks list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export settings...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import options...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy options...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Change configuration...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mpLayerMercatorTileMap</name>
    <message>
        <source>Loading %1,%2...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Load error: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>msgBox</name>
    <message>
        <source>Ok</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save all</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Yes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Yes to all</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No to all</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Abort</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Retry</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ignore</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Discard</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Apply</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reset</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>taskListWindow</name>
    <message>
        <source>Idle</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Working</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not responding</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Waiting for tasks completing...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Executing tasks list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Active tasks list</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>simpleDrawingWidget</name>
    <message>
        <source>No data to draw</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>specPointDrawning</name>
    <message>
        <source>Manual</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tropopause</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>First point</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Maximum wind</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Higher wind</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete point</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add as &quot;%1&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Change to &quot;%1&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 hPa</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 km</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Specpoint [%2] %1km</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add point %1km/%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete point %1km/%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>RMB - show menu</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1℃</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1m/s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1°</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>telemetryMapWidget</name>
    <message>
        <source>OpenStreetMap</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Map tiler (SAT)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OSM intel (wikimedia)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Toner (stamen)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Watercolor (stamen)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tile servers</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Map tiler access key</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tiles</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zoom+</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zoom-</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Map</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>completeResonDialog</name>
    <message>
        <source>Select completion reason</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fly completing code</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Comment</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mainInterfaceMSessionLinkedWidgets</name>
    <message>
        <source>Enter prefly options</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>By local weather</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Telemetry data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Local weather</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Temp-Humi</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Speed-dir</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ADP</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>User drawnings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Map</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>T/H</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wind</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Azimuth/angle:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Slant range:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Height:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pressure:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tuner freq:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Temperature:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Humidity:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wind speed:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lifting speed:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Signal quality:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1-km layer wind:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sonde time:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Current state</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>State switch</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> m</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 m</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 km</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> °C</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> m/s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 MHz</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1%[%2]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Can not change session state!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Can not change state: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Can not modify prefly data in this state</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Visible columns</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>T,°C</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>U,%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>P,hPa</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>H,m</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Az,°</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>El,°</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sr,°</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Transmitter shift, MHz</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Step moving config</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Big step,°</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Small step,°</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Prefly data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Current data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A coefficient</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>B coefficient</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>C coefficient</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Serial number</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Manufactured</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sensors serial</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wind speed, m/s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wind dir, °</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Surface pressure, hPa</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Surface temperature, °C</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Surface humidity, %</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Forecast</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Latitude</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Longitude</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Azimuth</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Elevation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Height, m</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Distance, m</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Temperature, °C</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Humidity, %</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pressure, hPa</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Battery voltage, V</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>S</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>N</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>W</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>E</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>hPa</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>adpDrawning</name>
    <message>
        <source>km</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tropopause</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>t=%1ºC</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>H=%1km</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>dT=%1ºC dH=%2m</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 m</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1° – %2 m/s</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>userDrawningsEditor</name>
    <message>
        <source>Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Charts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add drawning</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit drawning</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>X axis</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Y axis</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Color</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Line</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>userDrawningsWidget</name>
    <message>
        <source>Add drawning</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit drawning</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove drawning</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>phaseIndicator</name>
    <message>
        <source>Azimuth</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Phase 2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Phase 4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Elevation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Phase 1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Phase 3</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>widgetTunerControl</name>
    <message>
        <source>Navigate to release point</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Transceiver</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sonde tracking</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ESA zone</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>RSSI</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>AFC</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MFC</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Auto</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Far</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Near</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>On</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Off</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Min</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Max</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Aut</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Man</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Calibrating...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Calibrate driver</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Flipping locator...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Flip locator</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>widgetLocatorEsaAndPosCtl</name>
    <message>
        <source>Near</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Far</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Calibrating</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Set azimuth</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Geodetic: %1°</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Set elevation</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QSpectrPainter</name>
    <message>
        <source>No data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Selected freq: %1 kHz</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Selected freq: %1 MHz</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Peak freq: %1 kHz</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Peak freq: %1 MHz</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1M</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Power is off</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QWindowOscPainter</name>
    <message>
        <source>No data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 us</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 km</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LocatorPauseFindCtlFragment</name>
    <message>
        <source>Pause search settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>From point</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>To where</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>From 0 km</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>From 300 km</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>From current pos</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Forward</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reward</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable autofollow on sonde found</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LocatorWindowFollowCtlFragment</name>
    <message>
        <source>Range following</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Auto</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Manual</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Window offset</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pause pos</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>uS</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>km</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SondeAutoSearchConfigFragment</name>
    <message>
        <source>Base interval (us)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Temp interval (us)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Humi interval (us)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Battery voltage (V)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>kvApp::kvAppConfiguration</name>
    <message>
        <source>on-ground humidity</source>
        <translation>On-ground humidity</translation>
    </message>
    <message>
        <source>on-ground temperature</source>
        <translation>On-ground temperature</translation>
    </message>
    <message>
        <source>on-ground wind direction</source>
        <translation>On-ground wind direction</translation>
    </message>
    <message>
        <source>on-ground wind speed</source>
        <translation>On-ground wind speed</translation>
    </message>
</context>
<context>
    <name>hardware::hwLocatorTesseline</name>
    <message>
        <source>cfgRoot</source>
        <translation>Locator parameters</translation>
    </message>
    <message>
        <source>ctOperational</source>
        <translation>Operational</translation>
    </message>
    <message>
        <source>ctConfiguraton</source>
        <translation>Configuration</translation>
    </message>
    <message>
        <source>Tesseline locator connection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tesseline locator</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Locator with LCP interface</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tesseline locator commands core</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Locator netfinder service</source>
        <translation>Locator network search service</translation>
    </message>
    <message>
        <source>Locator UDP svc</source>
        <translation>Locator UDP service</translation>
    </message>
</context>
<context>
    <name>cache::controller</name>
    <message>
        <source>Cache loader</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>kvApp::kvApplication</name>
    <message>
        <source>Application events async executor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Application started</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Application recovery failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Application recovered after crash. Some data can be lost.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Application partial recovered. Some data has lost.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kestrovin</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Configuration damaged</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The configuration could not be read and the program started with default settings. The damaged file is kept as %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fault recovery data saver</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The flight was restored after a shutdown. The last seconds before it can be lost.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>kv::commandLineActions</name>
    <message>
        <source>Command line action</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>users::userControl</name>
    <message>
        <source>Access denied!!!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No administrators found!!!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Can not administrate users</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>User list is empty</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>task::logCleaner</name>
    <message>
        <source>Log cleaner task</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>notifications::notifications</name>
    <message>
        <source>Notify control task</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>weather::weatherForecast</name>
    <message>
        <source>Show</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hide</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Weather forecast</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Available weather forecast for &quot;%1&quot;</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>archive::archiveController</name>
    <message>
        <source>No reader for archive files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not a readable data file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Archive loader</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Archive worker</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>archive::archiver</name>
    <message>
        <source>Background archiving task</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Archiving</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exporting...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Archive %1...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No files for archiving</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Completed: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Last time the fly was archived with different filenames (%1 files). Delete the old versions?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Filenames changed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ignore</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>flight not archived: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>audio::audioController</name>
    <message>
        <source>Audio manager</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>weather::localIpWeather</name>
    <message>
        <source>Local weather internet provider</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>comps::weatherStationKMMIK</name>
    <message>
        <source>Weather station</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connection endpoint not found!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot open connection endpoint. Err: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Weather station KMMIK worker</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>comps::weatherStationWS500UMB</name>
    <message>
        <source>Weather station</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connection endpoint not found!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot open connection endpoint. Err: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Weather station WS500-UMB worker</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>comps::systemCPort</name>
    <message>
        <source>System serial port</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>criticalEventProcessingObject</name>
    <message>
        <source>Exit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recovery</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Critical fault</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Critical fault occured in task &quot;%1&quot;</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>errRet</name>
    <message>
        <source>Success</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unsuccess</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unimplemented</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Initialize error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Config error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to create data format</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Data sending error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Data write error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Script run error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Script error</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>logFilesSearcher</name>
    <message>
        <source>Logs file searcher</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>loggingGroupSets</name>
    <message>
        <source>Telemetry decoders</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gui operations</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Audio</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Internet/intranet funtions</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Telemetry processing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reports</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Telemetry data &amp; specpoints</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Meteosession</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Application core routines</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Options and configuration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Geo math</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Application components</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Arhive</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File formats</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tesseline locator</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>BS Ostra</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hardware common</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>logReportExporter</name>
    <message>
        <source>Compress file %1...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Writing archive to disk...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Log report exporter</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exporting data...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Compress report data...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Report data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Successfully writen: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failure, file not written: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>appRecoveryCtl</name>
    <message>
        <source>Crash recovery</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recovery data cannot be written to %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The last flight was not restored: its recovery files are kept as %1. Starting the program with --restore-kept and the number after &quot;.kept.&quot; restores it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The last flight was not restored: after its restore the program failed three times in a row. Its recovery files are kept as %1. Starting the program with --restore-kept and the number after &quot;.kept.&quot; restores it.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>zmDecoders::decCustomAnalog</name>
    <message>
        <source>Custom analog telemetry decoder</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>zmDecoders::TelemetryDecoder5QB2</name>
    <message>
        <source>5QB2 telemetry decoder</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>zmDecoders::ovk5QT::TelemetryDecoder5QT</name>
    <message>
        <source>OVK-5QT telemetry decoder</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>zmDecoders::ovk5QT</name>
    <message>
        <source>Sonde warning</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sonde voltage is too low: %1V</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>zmDecoders::ovkS7::TelemetryDecoderS7</name>
    <message>
        <source>OVK-S7 telemetry decoder</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>zmDecoders::ovkS7N::TelemetryDecoderS7Nmea</name>
    <message>
        <source>OVK-S7-NMEA telemetry decoder</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>zmDecoders::ovkS8::TelemetryDecoderS8</name>
    <message>
        <source>OVK-S8 telemetry decoder</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>extCtl::controllerApiV1Comp</name>
    <message>
        <source>External api</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connection endpoint not found!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot open connection endpoint. Err: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>External COM-Control API worker</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ext::extManager</name>
    <message>
        <source>Extension library left out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The program ended while it was loading an extension library. That library is left out until its mark %1 is removed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A fault in an extension library&apos;s code ended the program. That library is left out until its mark %1 is removed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>An extension library&apos;s code called exit and ended the program. That library is left out until its mark %1 is removed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Extension libraries left out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The program died again and again soon after its start while an extension library was loaded, and nothing named the cause. That library is left out until its mark %1 is removed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The program died again and again soon after its start, and nothing named the cause. Every extension library it had loaded is left out until its mark is removed: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>formats::climatBasic</name>
    <message>
        <source>Unable to load file table:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not all data loaded yet:</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>formats::climatTemp</name>
    <message>
        <source>JANUARY</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>FEBRUARY</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MARCH</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>APRIL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MAY</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>JUNE</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>JULY</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>AUGUST</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SEPTEMBER</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OCTOBER</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>NOVEMBER</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DECEMBER</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>January</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>February</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>March</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>April</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>May</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>June</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>July</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>August</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>September</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>October</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>November</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>December</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>                        CLIMAT-TEMP %1 %2yr</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mean aerological data on isobaric surfaces.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Station %1 %2 Year %3 Month %4(%5-%6 %7)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>    м    гПа     °C     °C      °C    м/с    м/с   град   м/с   м/с     %  </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Number of observations:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>      P      H   P   T  TD  dd  ff</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>formats::formatConfigurations</name>
    <message>
        <source>default</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>formats::layerFileFormat</name>
    <message>
        <source>Standart height 1.5km</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Standart height 3km</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Standart height 6km</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Standart height 12km</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Standart height 18km</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Standart height 24km</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Standart height 30km</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not enough data for building telegram</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Telegramm start word</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Synoptic station index</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Synoptic fly time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wind data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Point number</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wind direction: %1°</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No wind data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wind speed: %1m/s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wind speed: %1km/h</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>formats::rawText</name>
    <message>
        <source>StationSynopticIndex:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>StationLongitude:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>StationLatitude:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>StationHeightAboveSeaLevel:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OnGroundPressure:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OnGroundWindDirection:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OnGroundWindVelocity:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>NebulosityCode:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;Start index&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;End index&gt;</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>formats::stormFileFormat</name>
    <message>
        <source>Not enough data for building telegramm</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Conditions are not met</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>STORM</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>formats::tae16FileFormat</name>
    <message>
        <source>Ground layer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ground layers</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Isobaric surface</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Isobaric surfaces</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Temperature specpoint</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Temperature specpoints</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Standart height</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Standart heights</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Humidity specpoint</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Humidity specpoints</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wind speed specpoint</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wind speed specpoints</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wind direction specpoint</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wind direction specpoints</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tropopause</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tropopause points</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Maximal wind</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Maximal wind points</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Highest wind</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Highest wind points</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Height (%1 m)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pressure (%1 hPa)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Temperature (%1 °C)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No temperature data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Relative humidity (%1 %)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No humidity data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dew point deficiency (%1 °C)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No dew point deficiency data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wind direction (%1 °)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wind speed (%1 m/s)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No wind data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Isobars</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Temp specpoints</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wind specpoints</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tropopauses</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Max winds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Higher winds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Station</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Latitude:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>S</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>N</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Longitude:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>W</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>E</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Date:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Time:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clouds code:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Average lift speed:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Meteo sonde:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Meteosounding data table tae-16</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>componentDescriptionEditor</name>
    <message>
        <source>Add new component</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Component type</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Component description:</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>emailRecipientEditor</name>
    <message>
        <source>Add e-mail recipient</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit e-mail recipient</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recipient name:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recipient e-mail:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hidden recipient</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid recipient e-mail</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Type the address alone, such as name@example.org, or with its name, such as Name &lt;name@example.org&gt;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Type the recipient&apos;s e-mail address.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The entry holds more than one address. Each becomes a recipient of its own:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Several recipients</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>preparingPane</name>
    <message>
        <source>Preparing</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>flyPane</name>
    <message>
        <source>Fly</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>telegramsPane</name>
    <message>
        <source>Telegramms</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Telegramm view mode</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>telemetryPane</name>
    <message>
        <source>Telemetry</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>bsStatusPane</name>
    <message>
        <source>BS status</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>archivePane</name>
    <message>
        <source>Archive</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>optionsPane</name>
    <message>
        <source>Options</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Category tree</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Options search:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>[X]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Options error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Can not save options</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>stepDescriptionEditor</name>
    <message>
        <source>Adding new step</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Step type</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Step description:</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>triggerDescriptionEditor</name>
    <message>
        <source>Adding new trigger</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Trigger type</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Trigger description:</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>sessionMenus</name>
    <message>
        <source>Shutdown tuner</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Power on tuner</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Locator service window...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reports</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Put to archive</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Data locks</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Locks actions</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add data lock</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exist locks</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit lock</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove lock</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;No data locks&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;No configured reports&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open log file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>System/binary-log files (*.zmsl *.hwbl)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>timePanel</name>
    <message>
        <source>Time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fly</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QArchiveFileInfoWidget</name>
    <message>
        <source>Station</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Description:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Index:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>District:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pre-fly data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wind:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pressure:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Temperature:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Humidity:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cloudiness:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fly</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start height:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>End height:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fly distance:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fly time:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Additional</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Meteosonde:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Operator:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Detailed information</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Loading error</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QArchiveTableWidget</name>
    <message>
        <source>##</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Date/time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Description</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Loading error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wrong data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1.%2.%3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1.%2.%3 %4.%5.%6</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1km-%2km</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1km</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(%1h%2m%3s)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>[%1km]</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QArchiveTreeWidget</name>
    <message>
        <source>January</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>February</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>March</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>April</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>May</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>June</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>July</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>August</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>September</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>October</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>November</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>December</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All records</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QArchiveViewWidget</name>
    <message>
        <source>Time filter tree</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Archived record table</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Selected record info</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Can not open file!</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>archTableFileEntryEditor</name>
    <message>
        <source>Add new archive entry</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit archive file entry</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Filename template</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Format</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Configuration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>cloudinessCodeEditor</name>
    <message>
        <source>Clouds count</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No clouds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1 or less, but not 0</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2-3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>5</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>6</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>7-8</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>9 or more, but with gaps</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>10 (without gaps)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to estimate the number of clouds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Low tier</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No CL clouds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(Cu hum) and (Cu fr)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(Cu cong) or (Cu med) with Cu hum or Sc</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(Cb calv)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(Sc cuf) from (Cu, Cb) at day (Sc diur) or (Sc vesp) at night</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sc cast, Sc mam, Sc trans, Sc op, Sc lent</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(St neb), (St und)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Frnb (As, Ns, Cb, Sc op)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(Cu) and (Sc), but not Sc diur and Sc vesp </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(Cb cap), frequently (Cb inc) or flat (Cb hum)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CL not visible because darkness, fog or e.t.c.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clouds height</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>0-50</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>50-100</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>100-200</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>200-300</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>300-600</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>600-1000</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1000-1500</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1500-2000</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2000-2500</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2500 or more or no clouds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unknown height or station is in clouds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mid tier</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No Cm clouds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(As trans)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(As op) or (As pr) or (Ns)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(Ac trans)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(Ac lent) or (Ac inh)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(Ac und) with (Ac trans)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(Ac cug) with (Ac vir)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(Ac) with (As) or (Ns)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(Ac cuf) or (Ac floc) or (Ac cast)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(Ac) on chaotic sky</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cm clouds are not visible due to a continuous layer of lower clouds or due to darkness, fog and other phenomena.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>High tier</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No Ch clouds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(Ci fib), (Ci unc, Ci vert, Ci int)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(Ci sp), (Ci floc)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(Sp), (Ci ing)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(Ci fib), (Ci unc), (Ci vert), (Ci int)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(Cs), (Cs fib), (Cs neb) height &lt; 45 deg</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(Cs), (Cs fib), (Cs neb) height &gt; 45 deg</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(Cs) with elements (Cs fib, Cs neb)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(Cs) less than 10 points</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(Cs), (Cc und), (Cc cuf), with elements of (Cc lent, Cc floc)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not seen Ch clouds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cloudiness code editor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Code:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>dataLockManualAddDialog</name>
    <message>
        <source>Add data lock</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Editing data lock</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lock description:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lock data to point</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lock data from point to point</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lock type</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>From point</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>from height</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>To point</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>to height</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;No data&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>H=%1km, P=%2hPa</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>----</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>formatEditorWindow</name>
    <message>
        <source>Format string editor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Formats:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Description:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Parameters list:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Format text:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Target meteosession:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Result example:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>guiLoginDialog</name>
    <message>
        <source>Logon</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Login</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Login:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Logon failure</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>objectDescriptionEditor</name>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Type a description.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>optionsDescriptorsSetEditDialog</name>
    <message>
        <source>Configuration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>userListEditorDialog</name>
    <message>
        <source>Can not access user list!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Users list editor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>New user</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit user</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete user</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>User</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enabled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Flags</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Administrator</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>User admin</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show in list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disabled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Administrator password is empty!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Can not save user list: </source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>userEditorDialog</name>
    <message>
        <source>Active user</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>User name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Operator id</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password confirm</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>User editor rights</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show in logon list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add user</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit user: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Entered passwords do not match!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Username too short!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Administrator password is empty!</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>widgetConfiguratorPage</name>
    <message>
        <source>Select Directory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Need to restart</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>you must to restart software to apply changes of parameter %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>availableTunersListWindow</name>
    <message>
        <source>Empty tuner!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pairing with tuner</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hardware selector</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  Manufactured: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  Address: %1 %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Serial:%1%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>UID:%1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>hardwareStatusPage</name>
    <message>
        <source>Hardware components status for &quot;%1&quot;:</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>simulationCtlToolWin</name>
    <message>
        <source>Position:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Speed:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Loading simulation file, %1%...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wrong hardware type, can&apos;t link interfaces</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Simulating %1%...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Completed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File open failed, error %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>locatorServiceWindow</name>
    <message>
        <source>Locator service window</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Control</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Parameters</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sun tracking</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Options</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hardware coords</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Azimuth</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Elevation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Geo coords</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sun position</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Point to the sun</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Record sun file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Steps</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>GL (%)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Azimuth offset:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Elevation offset:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sun file recording</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File path:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Time interval (s):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error while writing file: %1!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid capture interval: %1!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Can not create file: %1!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop recording</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select Directory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sun file is recording now: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close window and stop recording?</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LogConfigureDialog</name>
    <message>
        <source>Logging configuration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Log group</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Log level</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Set to defaults values</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Set all to max</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Set all to min</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Group sets</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>0. None</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1. Critical error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2. Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>3. Warning</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>4. Information</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>5. Debug info</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>6. Tracing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Set to defaults</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Up to </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Down to</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>makeLogReportDialog</name>
    <message>
        <source>Make log report...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Finded report elements</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File information</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Date-time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Report status</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Report config</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Include config file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No compression</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fast compression</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Max compression</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Problem description:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 Bytes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 kB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 MB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unknown file type</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Binary hardware log</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Telemetry data, %1km, %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Telemetry data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Text log file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SW run at %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Total files: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Total size: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zip archive</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>zip file (*.zip)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File %1 already exists.<byte value="xd"/>
Do you want to replace it?</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QRamLogView</name>
    <message>
        <source>Log view</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Auto scroll log</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Severity</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Function</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Message</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>luaHelpDialog</name>
    <message>
        <source>Lua integrated objects description</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Modules list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Objects list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Help information</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Back</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Forward</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;All locations&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;Global context&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;no-class&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;lt;No module&amp;gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;lt;no class&amp;gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Method</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Property</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Indexer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Constant</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;h1&gt;Modules&lt;/h1&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;h1&gt;Classes&lt;/h1&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;h1&gt;Not class-linked objects&lt;/h1&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;h1&gt;Object groups&lt;/h1&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;h1&gt;%1 module&lt;/h1&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;b&gt;&lt;u&gt;Module description&lt;/u&gt;&lt;/b&gt;&lt;br&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;table cellspacing=&quot;4&quot;&gt;&lt;tr&gt;&lt;td colspan=&quot;2&quot;&gt;&lt;b&gt;&lt;u&gt;Classes&lt;/u&gt;&lt;/b&gt;&lt;/td&gt;&lt;/tr&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;tr&gt;&lt;td&gt;&lt;b&gt;%1&lt;/b&gt;&amp;nbsp;&lt;/td&gt;&lt;td&gt;%2&lt;/td&gt;&lt;/tr&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;table cellspacing=&quot;4&quot;&gt;&lt;tr&gt;&lt;td colspan=&quot;3&quot;&gt;&lt;b&gt;&lt;u&gt;Methods&lt;/u&gt;&lt;/b&gt;&lt;/td&gt;&lt;/tr&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;tr&gt;&lt;td&gt;&lt;b&gt;%1&amp;nbsp;&lt;/td&gt;&lt;td&gt;&lt;i&gt;%2&lt;/i&gt;&lt;/b&gt;(%3)&amp;nbsp;&lt;/td&gt;&lt;td&gt;%4&lt;/td&gt;&lt;/tr&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;table cellspacing=&quot;4&quot;&gt;&lt;tr&gt;&lt;td colspan=&quot;3&quot;&gt;&lt;b&gt;&lt;u&gt;Variables&lt;/u&gt;&lt;/b&gt;&lt;/td&gt;&lt;/tr&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;tr&gt;&lt;td&gt;&lt;b&gt;%1&amp;nbsp;&lt;/td&gt;&lt;td&gt;%2&lt;/b&gt;&amp;nbsp;&lt;/td&gt;&lt;td&gt;%3&lt;/td&gt;&lt;/tr&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;table cellspacing=&quot;4&quot;&gt;&lt;tr&gt;&lt;td colspan=&quot;3&quot;&gt;&lt;b&gt;&lt;u&gt;Constants&lt;/u&gt;&lt;/b&gt;&lt;/td&gt;&lt;/tr&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;tr&gt;&lt;td colspan=&quot;3&quot;&gt;&lt;i&gt;Const group %1&lt;/i&gt;&lt;/td&gt;&lt;/tr&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;h1&gt;%1 class&lt;/h1&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;h2&gt;Class Description&lt;/h2&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;h2&gt;Class members&lt;/h2&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;b&gt;&lt;u&gt;Methods&lt;/u&gt;&lt;/b&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;b&gt;&lt;u&gt;Constants&lt;/u&gt;&lt;/b&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;b&gt;&lt;u&gt;Properties&lt;/u&gt;&lt;/b&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;b&gt;&lt;u&gt;Index-access&lt;/u&gt;&lt;/b&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;tr&gt;&lt;td&gt;&lt;b&gt;%1&amp;nbsp;&lt;/td&gt;&lt;td&gt;&lt;i&gt;%2&lt;/i&gt;&lt;/b&gt; (%3)&lt;/td&gt;&lt;td&gt; %4&lt;/td&gt;&lt;/tr&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;tr&gt;&lt;td&gt;&lt;b&gt;const %1&amp;nbsp;&lt;/td&gt;&lt;td&gt;%2&lt;/b&gt;&amp;nbsp;&lt;/td&gt;&lt;td&gt;%3&lt;/td&gt;&lt;/tr&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;tr&gt;&lt;td colspan=&quot;3&quot;&gt;&lt;b&gt;%1 %2[%3]&lt;/b&gt; %4&lt;br&gt;&lt;/td&gt;&lt;/tr&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;h1&gt;Const group %1&lt;/h1&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;b&gt;Group description&lt;/b&gt;&lt;br&gt;%1&lt;br&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;br&gt;&lt;b&gt;Group elements&lt;/b&gt;&lt;table cellspacing=&quot;4&quot;&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;/table cellspacing=&quot;4&quot;&gt;&lt;br&gt;&lt;br&gt;&lt;b&gt;References to const group&lt;/b&gt;&lt;br&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Method %1, arg %2&lt;br&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Property %1%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;h1&gt;%1%2 method&lt;/h1&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;h2&gt;Method definition&lt;/h2&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Module: %1&lt;br&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Class: %1&lt;br&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;h2&gt;Description&lt;/h2&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;h2&gt;Arguments&lt;/h2&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;tr&gt;&lt;td width=&quot;15%&quot;&gt;&lt;b&gt;Argument type&lt;b&gt;&lt;/td&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;td width=&quot;15%&quot;&gt;Argument name&lt;/td&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;td width=&quot;70%&quot;&gt;Argument description&lt;/td&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;h2&gt;Return value&lt;/h2&gt; &lt;b&gt;%1&lt;/b&gt; %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;h1&gt;%1%2 const&lt;/h1&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;h2&gt;Other group elements&lt;/h2&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;h2&gt;References to const group&lt;/h2&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1, arg %2&lt;br&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;h1&gt;%1%2 property&lt;/h1&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Type: %1. %2&lt;br&gt;&lt;br&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reference to const group %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No entities found: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;table cellspacing=&quot;4&quot;&gt;&lt;tr&gt;&lt;td&gt;Type&lt;/td&gt;&lt;td&gt;Object&lt;/td&gt;&lt;td&gt;Found ref text&lt;/td&gt;&lt;/tr&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;tr&gt;&lt;td&gt;Module&lt;/td&gt;&lt;td&gt;%1&lt;/td&gt;&lt;td&gt;%2&lt;/td&gt;&lt;/tr&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;tr&gt;&lt;td&gt;Class&lt;/td&gt;&lt;td&gt;%1&lt;/td&gt;&lt;td&gt;%2&lt;/td&gt;&lt;/tr&gt;</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QLuaEditorDialog</name>
    <message>
        <source>Script editor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Script</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Editor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Debug</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Library</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>View</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Script actions</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Text editor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Test and debug</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Library and help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save script</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Load script</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export script</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import script</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close script</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Font size +</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Font size -</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Paste</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check syntax</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Run test</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pause test</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do step</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop test</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open script library</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Script examples</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Visibility change</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Toolbar: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Meteosession:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import file name:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Test arguments</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Object</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Value</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pause info</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Test results</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Test messages</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close &quot;%1&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close current script</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Script editor opened. Click on this message for switch to it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Script editor: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Script source it not available anymore.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Can not save script!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Script changed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Script content changed: %1<byte value="xd"/>
Save changes?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File read error.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File create error.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File write error: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import script from file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lua script (*.lua)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export script to file</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ScriptExamplesDialog</name>
    <message>
        <source>Script examples</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select script type</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select script</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Script text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File format export</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File format import</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;unknown code&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>scriptLibDialog</name>
    <message>
        <source>Scripts library</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Module id</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Script name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Make new</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open selected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete selected</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>scriptLibEntryEditDlg</name>
    <message>
        <source>Create library entry</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit library entry</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Module name:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Readable name:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>guiTabsOptionsTableCtl</name>
    <message>
        <source>##</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Format</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Configuration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tab caption</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add new telegramm</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit telegramm</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Move up</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Move down</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete telegramm</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>guiTelegTabsEditorDlg</name>
    <message>
        <source>Telegramm list element editor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Caption</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Format</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Configuration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>telegrammTextViewer</name>
    <message>
        <source>Data is not formed: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QDialog</name>
    <message>
        <source>%1km-%2km</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1km</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(%1h%2m%3s)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>[%1km]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1.%2.%3  %4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1.%2.%3 %4.%5.%6  %7</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export preparation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Files for export:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Include current fly data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Include selected data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>weatherForecastWindow</name>
    <message>
        <source>Mon</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tue</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Thu</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fri</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sun</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Feels like %1°C</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Humidity: %1%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pressure: %1hPa</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wind speed: %1m/s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wind direction: %1°</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cloud coverage: %1%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1°/%2°C</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1% %2hPa</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1m/s %2°</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>hardware::zmBaseStationHardware</name>
    <message>
        <source>Components status watcher</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>hardware::hwComponentComport</name>
    <message>
        <source>Embedded serial port</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bytes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Transmit bytes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Receive bytes</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>hardware::hwComponentFan</name>
    <message>
        <source>Cooler Fan</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fan speed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>RPM</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>hardware::hwComponentPowerLine</name>
    <message>
        <source>Main power line</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Backup power line</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PC commuted</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PC source</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>LNA warmer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Main power line (AC)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Powersource line</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>V</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Minimal value</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Maximal value</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>hardware::hwComponentTelemetryView</name>
    <message>
        <source>Telemetry view</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Minimal value</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Maximal value</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>hardware::tesseLineTunerChannel</name>
    <message>
        <source>Ready to release</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Locator parameters changed: AFC, Autotrack, AutoAngle</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>hardware</name>
    <message>
        <source>Unpaired</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pairing in progress...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pairing fail</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Paired</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>bsOstraEth::OstraUdpConnector</name>
    <message>
        <source>Ostra ethernet connection task</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>bsOstraEth::serialPortOstraComponent</name>
    <message>
        <source>Embedded RS-485</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>bsOstraEth::hwTunerClassOstraEthSb</name>
    <message>
        <source>Ostra ethernet single-board tuner</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>simulator::hwblSimulator</name>
    <message>
        <source>HWBL simulator</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>simulator::zmslSimulator</name>
    <message>
        <source>ZMSL simulator</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>simulator::streamWriter</name>
    <message>
        <source>Hardware log writer</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mail::mailSender</name>
    <message>
        <source>Sending e-mail...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Message in queue</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>E-Mail in queue</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>E-Mail sender</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sending data: %1%...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connecting to server...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Successfully sended.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot send email: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Retry</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mail::address_t</name>
    <message>
        <source>%1 is not an e-mail address: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is empty</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it holds a blank</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it has no &quot;@&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it has more than one &quot;@&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is longer than 254 characters</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the part before &quot;@&quot; is not a mailbox name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the part after &quot;@&quot; is not a domain name such as example.org</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it holds more than one address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 holds more than one address, and %2 is not an e-mail address: %3</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>meteoSession::MeteoSessionController</name>
    <message>
        <source>Can not terminate session in this state!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delayed tasks worker</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Time warning</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Local time error is increased to %1 sec. Telemetry time keepd corrected.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Local time error is increased to %1 sec. Reset sonde correction time?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reset</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ignore</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No telemetry data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bad sonde telemetry accuracy!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No valid locations/position in telemetry</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>meteoSession::sessionStates::stateControllerFlyUp</name>
    <message>
        <source>Complete fly?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Detected state selected as source for complete fly. Complete fly now?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ignore</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Complete</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>meteoSession::sondeCompletionSignalProcessor</name>
    <message>
        <source>Sonde message</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The sonde reports the end of the fly for %1 sec. Complete fly now?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Complete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>reports::reportContext</name>
    <message>
        <source>Executing report</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Locked by report</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error executing report: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Success</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Retry</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>reports::reportsController</name>
    <message>
        <source>Error executing report: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Send</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Report controller worker</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>reports::stepsFactoryCtl</name>
    <message>
        <source>Add target path</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add E-Mail</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add data to target</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Complete target</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>reports::triggersFactoryCtl</name>
    <message>
        <source>On height reached</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Periodic trigger</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Event-based trigger</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Custom trigger</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>libcurlDownloader</name>
    <message>
        <source>Network data downloader</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>kvApp::formatStrings</name>
    <message>
        <source>Wrong parameter</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Empty hardware</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Software info</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Software name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Software version</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Software build platform</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hardware info</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hardware set index</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fly-out time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Meteorogical fly-out time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Current time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Day number</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Month number</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Year number</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Year number (4 digits)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hour</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Minutes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Seconds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File format info</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Format extension</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Format identification error</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
