<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru">
<context>
    <name>DesignConfig</name>
    <message>
        <source>Design theme</source>
        <translation>Тема оформления</translation>
    </message>
    <message>
        <source>Design scheme</source>
        <translation>Схема оформления</translation>
    </message>
    <message>
        <source>Light theme</source>
        <translation>Светлая тема</translation>
    </message>
    <message>
        <source>Dark theme</source>
        <translation>Тёмная тема</translation>
    </message>
</context>
<context>
    <name>QColorBox</name>
    <message>
        <source>Wind speed</source>
        <translation>Скорость ветра</translation>
    </message>
    <message>
        <source>Wind direction</source>
        <translation>Направление ветра</translation>
    </message>
    <message>
        <source>Temperature</source>
        <translation>Температура</translation>
    </message>
    <message>
        <source>Humidity</source>
        <translation>Влажность</translation>
    </message>
    <message>
        <source>Graphic color 1</source>
        <translation>Цвет графика 1</translation>
    </message>
    <message>
        <source>Graphic color 2</source>
        <translation>Цвет графика 2</translation>
    </message>
    <message>
        <source>Graphic color 3</source>
        <translation>Цвет графика 3</translation>
    </message>
    <message>
        <source>Graphic color 4</source>
        <translation>Цвет графика 4</translation>
    </message>
    <message>
        <source>Graphic color 5</source>
        <translation>Цвет графика 5</translation>
    </message>
    <message>
        <source>Graphic color 6</source>
        <translation>Цвет графика 6</translation>
    </message>
    <message>
        <source>Graphic color 7</source>
        <translation>Цвет графика 7</translation>
    </message>
    <message>
        <source>Graphic color 8</source>
        <translation>Цвет графика 8</translation>
    </message>
</context>
<context>
    <name>QLineTypeBox</name>
    <message>
        <source>1px solid</source>
        <translation>1 пикс., сплошная</translation>
    </message>
    <message>
        <source>2px solid</source>
        <translation>2 пикс., сплошная</translation>
    </message>
    <message>
        <source>3px solid</source>
        <translation>3 пикс., сплошная</translation>
    </message>
    <message>
        <source>4px solid</source>
        <translation>4 пикс., сплошная</translation>
    </message>
    <message>
        <source>1px dash</source>
        <translation>1 пикс., штриховая</translation>
    </message>
    <message>
        <source>2px dash</source>
        <translation>2 пикс., штриховая</translation>
    </message>
    <message>
        <source>3px dash</source>
        <translation>3 пикс., штриховая</translation>
    </message>
    <message>
        <source>4px dash</source>
        <translation>4 пикс., штриховая</translation>
    </message>
    <message>
        <source>1px dot</source>
        <translation>1 пикс., пунктирная</translation>
    </message>
    <message>
        <source>2px dot</source>
        <translation>2 пикс., пунктирная</translation>
    </message>
    <message>
        <source>3px dot</source>
        <translation>3 пикс., пунктирная</translation>
    </message>
    <message>
        <source>4px dot</source>
        <translation>4 пикс., пунктирная</translation>
    </message>
</context>
<context>
    <name>msgBox</name>
    <message>
        <source>Ok</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Сохранить</translation>
    </message>
    <message>
        <source>Save all</source>
        <translation>Сохранить все</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Открыть</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Да</translation>
    </message>
    <message>
        <source>Yes to all</source>
        <translation>Да для всех</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Нет</translation>
    </message>
    <message>
        <source>No to all</source>
        <translation>Нет для всех</translation>
    </message>
    <message>
        <source>Abort</source>
        <translation>Прервать</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Повторить</translation>
    </message>
    <message>
        <source>Ignore</source>
        <translation>Пропустить</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Discard</source>
        <translation>Не сохранять</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Справка</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Применить</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Сбросить</translation>
    </message>
</context>
<context>
    <name>plainMainWindow</name>
    <message>
        <source>Failed to initate application shutdown.</source>
        <translation>Не удалось начать завершение работы программы.</translation>
    </message>
</context>
</TS>
