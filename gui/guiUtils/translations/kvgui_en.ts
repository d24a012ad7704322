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
        <source>File %1 already exists.&#xd;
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
        <source>Preparing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fly</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Telegramms</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Telemetry</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>BS status</source>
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
</context>
</TS>
