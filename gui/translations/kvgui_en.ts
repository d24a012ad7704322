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
    <name>plainMainWindow</name>
    <message>
        <source>Failed to initate application shutdown.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
