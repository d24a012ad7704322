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
    <name>QSpecpointsToolBar</name>
    <message>
        <source>Information</source>
        <translation>Информация</translation>
    </message>
    <message>
        <source>Edit points</source>
        <translation>Правка точек</translation>
    </message>
    <message>
        <source>Clear spec-point</source>
        <translation>Очистить особые точки</translation>
    </message>
    <message>
        <source>Search spec-point</source>
        <translation>Найти особые точки</translation>
    </message>
    <message>
        <source>Operations</source>
        <translation>Операции</translation>
    </message>
</context>
<context>
    <name>QTelemetryToolBar</name>
    <message>
        <source>Open</source>
        <translation>Открыть</translation>
    </message>
    <message>
        <source>Save as</source>
        <translation>Сохранить как</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Экспорт</translation>
    </message>
    <message>
        <source>Put to archive</source>
        <translation>Поместить в архив</translation>
    </message>
    <message>
        <source>Operations</source>
        <translation>Операции</translation>
    </message>
    <message>
        <source>Clear data</source>
        <translation>Очистить данные</translation>
    </message>
    <message>
        <source>Recalculate rad correction</source>
        <translation>Пересчитать радиационную поправку</translation>
    </message>
    <message>
        <source>Change surface pressure...</source>
        <translation>Изменить приземное давление...</translation>
    </message>
    <message>
        <source>Set start point</source>
        <translation>Установить точку старта</translation>
    </message>
    <message>
        <source>File %1 already exists.<byte value="xd"/>
Do you want to replace it?</source>
        <translation>Файл %1 уже существует.<byte value="xd"/>
Заменить его?</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>Error while saving file: %1</source>
        <translation>Ошибка при сохранении файла: %1</translation>
    </message>
    <message>
        <source>All formats (%1)</source>
        <translation>Все форматы (%1)</translation>
    </message>
    <message>
        <source>Open/import File</source>
        <translation>Открыть/импортировать файл</translation>
    </message>
    <message>
        <source>Can not open file!</source>
        <translation>Не удалось открыть файл!</translation>
    </message>
    <message>
        <source>Save File</source>
        <translation>Сохранить файл</translation>
    </message>
    <message>
        <source>zoro file (*.zoro)</source>
        <translation>файл zoro (*.zoro)</translation>
    </message>
    <message>
        <source>Telemetry lockings exist! Can not recalculate!</source>
        <translation>Есть блокировки телеметрии! Пересчёт невозможен!</translation>
    </message>
    <message>
        <source>Telemetry lockings exist! Can not change surface pressure!</source>
        <translation>Есть блокировки телеметрии! Изменить приземное давление нельзя!</translation>
    </message>
    <message>
        <source>Change surface pressure value</source>
        <translation>Изменение приземного давления</translation>
    </message>
    <message>
        <source>Input new surface pressure (hPa):</source>
        <translation>Введите новое приземное давление (гПа):</translation>
    </message>
    <message>
        <source>Telemetry lockings exist! Can not set start point!</source>
        <translation>Есть блокировки телеметрии! Установить точку старта нельзя!</translation>
    </message>
    <message>
        <source>Invalid index! Can not set start point!</source>
        <translation>Неверный индекс! Установить точку старта нельзя!</translation>
    </message>
    <message>
        <source>Unable to prepare export data.</source>
        <translation>Не удалось подготовить данные для экспорта.</translation>
    </message>
    <message>
        <source>%1 (*.%2)</source>
        <translation>%1 (*.%2)</translation>
    </message>
    <message>
        <source>Export File</source>
        <translation>Экспорт в файл</translation>
    </message>
    <message>
        <source>Failed to start exporting file</source>
        <translation>Не удалось начать экспорт файла</translation>
    </message>
</context>
<context>
    <name>bsOstraEth::OstraUdpConnector</name>
    <message>
        <source>Ostra ethernet connection task</source>
        <translation>Подключение к Ostra по Ethernet</translation>
    </message>
</context>
<context>
    <name>cache::controller</name>
    <message>
        <source>Cache loader</source>
        <translation>Загрузчик кэша</translation>
    </message>
</context>
<context>
    <name>hardware::hwLocatorTesseline</name>
    <message>
        <source>cfgRoot</source>
        <translation>Параметры локатора</translation>
    </message>
    <message>
        <source>ctOperational</source>
        <translation>Рабочие</translation>
    </message>
    <message>
        <source>ctConfiguraton</source>
        <translation>Конфигурация</translation>
    </message>
    <message>
        <source>Tesseline locator commands core</source>
        <translation>Ядро команд локатора Tesseline</translation>
    </message>
    <message>
        <source>Tesseline locator connection</source>
        <translation>Подключение локатора Tesseline</translation>
    </message>
    <message>
        <source>Locator netfinder service</source>
        <translation>Служба поиска локаторов в сети</translation>
    </message>
    <message>
        <source>Locator UDP svc</source>
        <translation>Служба UDP локатора</translation>
    </message>
    <message>
        <source>Select...</source>
        <translation>Выбрать...</translation>
    </message>
    <message>
        <source>Tesseline locator</source>
        <translation>Локатор Tesseline</translation>
    </message>
    <message>
        <source>Locator with LCP interface</source>
        <translation>Локатор с интерфейсом LCP</translation>
    </message>
</context>
<context>
    <name>libcurlDownloader</name>
    <message>
        <source>Network data downloader</source>
        <translation>Загрузчик сетевых данных</translation>
    </message>
</context>
<context>
    <name>notifications::notifications</name>
    <message>
        <source>Notify control task</source>
        <translation>Управление уведомлениями</translation>
    </message>
</context>
<context>
    <name>qmodelPreflyData</name>
    <message>
        <source>preflyData</source>
        <translation>Данные</translation>
    </message>
    <message>
        <source>preflyVal</source>
        <translation>Значение</translation>
    </message>
    <message>
        <source>preflyDesctiption</source>
        <translation>Описание</translation>
    </message>
</context>
<context>
    <name>QNotifyWidget</name>
    <message>
        <source>[X]</source>
        <translation>[X]</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>Скрыть</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
</context>
<context>
    <name>aboutWidget</name>
    <message>
        <source>Options and configuration file</source>
        <translation>Настройки и файл конфигурации</translation>
    </message>
    <message>
        <source>Task control</source>
        <translation>Управление задачами</translation>
    </message>
    <message>
        <source>Notifications</source>
        <translation>Уведомления</translation>
    </message>
    <message>
        <source>Crash handling and recovery</source>
        <translation>Обработка сбоев и восстановление</translation>
    </message>
    <message>
        <source>Telemetry processing</source>
        <translation>Обработка телеметрии</translation>
    </message>
    <message>
        <source>Fly-up state machine</source>
        <translation>Состояния выпуска</translation>
    </message>
    <message>
        <source>Special points</source>
        <translation>Особые точки</translation>
    </message>
    <message>
        <source>EGM geoid heights</source>
        <translation>Высоты геоида EGM</translation>
    </message>
    <message>
        <source>Locator control protocol</source>
        <translation>Протокол управления локатором</translation>
    </message>
    <message>
        <source>Dark and light designs</source>
        <translation>Тёмное и светлое оформление</translation>
    </message>
    <message>
        <source>Log cleaner</source>
        <translation>Очистка журналов</translation>
    </message>
    <message>
        <source>Data cache</source>
        <translation>Кэш данных</translation>
    </message>
    <message>
        <source>&lt;h3&gt;Application features&lt;/h3&gt;</source>
        <translation>&lt;h3&gt;Возможности программы&lt;/h3&gt;</translation>
    </message>
    <message>
        <source>&lt;h3&gt;Application components&lt;/h3&gt;</source>
        <translation>&lt;h3&gt;Компоненты программы&lt;/h3&gt;</translation>
    </message>
    <message>
        <source>&lt;h3&gt;File formats&lt;/h3&gt;</source>
        <translation>&lt;h3&gt;Форматы файлов&lt;/h3&gt;</translation>
    </message>
    <message>
        <source>&lt;h3&gt;Meteo sonde decoders&lt;/h3&gt;</source>
        <translation>&lt;h3&gt;Декодеры радиозондов&lt;/h3&gt;</translation>
    </message>
    <message>
        <source>&lt;h3&gt;Hardware set&lt;/h3&gt;</source>
        <translation>&lt;h3&gt;Аппаратура&lt;/h3&gt;</translation>
    </message>
    <message>
        <source>Version: %1</source>
        <translation>Версия: %1</translation>
    </message>
    <message>
        <source>Build: %1</source>
        <translation>Сборка: %1</translation>
    </message>
    <message>
        <source>GUI: %1</source>
        <translation>Интерфейс: %1</translation>
    </message>
    <message>
        <source>:/styles/versions_en.html</source>
        <translation>:/styles/versions_ru.html</translation>
    </message>
</context>
<context>
    <name>criticalFaultDialog</name>
    <message>
        <source>Critical fault</source>
        <translation>Критический сбой</translation>
    </message>
    <message>
        <source>Recovery restart</source>
        <translation>Перезапуск с восстановлением</translation>
    </message>
    <message>
        <source>Ignore</source>
        <translation>Игнорировать</translation>
    </message>
    <message>
        <source>Close app</source>
        <translation>Закрыть программу</translation>
    </message>
    <message>
        <source>Error source task:</source>
        <translation>Задача, в которой произошла ошибка:</translation>
    </message>
    <message>
        <source>Error message:</source>
        <translation>Сообщение об ошибке:</translation>
    </message>
    <message>
        <source>Detail information:</source>
        <translation>Подробная информация:</translation>
    </message>
</context>
<context>
    <name>mainWindowWidget</name>
    <message>
        <source>View</source>
        <translation>Вид</translation>
    </message>
    <message>
        <source>Telemetry</source>
        <translation>Телеметрия</translation>
    </message>
    <message>
        <source>Kestrovin %1.%2.%3 [%4]</source>
        <translation>Kestrovin %1.%2.%3 [%4]</translation>
    </message>
    <message>
        <source>Failed to initate application shutdown.</source>
        <translation>Не удалось начать завершение работы программы.</translation>
    </message>
    <message>
        <source>User interface</source>
        <translation>Интерфейс</translation>
    </message>
    <message>
        <source>Windowed/fullscreen mode</source>
        <translation>Оконный/полноэкранный режим</translation>
    </message>
    <message>
        <source>F11</source>
        <translation>F11</translation>
    </message>
    <message>
        <source>Fullscreen on monitor</source>
        <translation>Полный экран на мониторе</translation>
    </message>
    <message>
        <source>Monitor #%1: %2</source>
        <translation>Монитор №%1: %2</translation>
    </message>
    <message>
        <source>Design theme</source>
        <translation>Тема оформления</translation>
    </message>
    <message>
        <source>Pane selector</source>
        <translation>Выбор панели</translation>
    </message>
    <message>
        <source>F%1</source>
        <translation>F%1</translation>
    </message>
    <message>
        <source>Active session</source>
        <translation>Активный сеанс</translation>
    </message>
    <message>
        <source>Debug tools</source>
        <translation>Средства отладки</translation>
    </message>
    <message>
        <source>Show log</source>
        <translation>Показать журнал</translation>
    </message>
    <message>
        <source>Configure logging</source>
        <translation>Настройка журналирования</translation>
    </message>
    <message>
        <source>Make debug report</source>
        <translation>Создать отладочный отчёт</translation>
    </message>
    <message>
        <source>Export settings...</source>
        <translation>Экспорт настроек...</translation>
    </message>
    <message>
        <source>Import options...</source>
        <translation>Импорт настроек...</translation>
    </message>
    <message>
        <source>Copy options...</source>
        <translation>Копировать настройки...</translation>
    </message>
    <message>
        <source>Change configuration...</source>
        <translation>Сменить конфигурацию...</translation>
    </message>
    <message>
        <source>Application</source>
        <translation>Приложение</translation>
    </message>
    <message>
        <source>Tools</source>
        <translation>Инструменты</translation>
    </message>
    <message>
        <source>Hardware</source>
        <translation>Оборудование</translation>
    </message>
    <message>
        <source>Minimize window</source>
        <translation>Свернуть окно</translation>
    </message>
    <message>
        <source>ALT+F1</source>
        <translation>ALT+F1</translation>
    </message>
    <message>
        <source>Close application</source>
        <translation>Закрыть программу</translation>
    </message>
    <message>
        <source>ALT+F4</source>
        <translation>ALT+F4</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Информация</translation>
    </message>
    <message>
        <source>About application</source>
        <translation>О программе</translation>
    </message>
    <message>
        <source>Simulate file...</source>
        <translation>Имитация по файлу...</translation>
    </message>
    <message>
        <source>System tools</source>
        <translation>Системные инструменты</translation>
    </message>
    <message>
        <source>Executing tasks list</source>
        <translation>Список выполняемых задач</translation>
    </message>
</context>
<context>
    <name>mpLayerMercatorTileMap</name>
    <message>
        <source>Loading %1,%2...</source>
        <translation>Загрузка %1,%2...</translation>
    </message>
    <message>
        <source>Load error: %1</source>
        <translation>Ошибка загрузки: %1</translation>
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
    <name>task::logCleaner</name>
    <message>
        <source>Log cleaner task</source>
        <translation>Очистка журналов</translation>
    </message>
</context>
<context>
    <name>taskListWindow</name>
    <message>
        <source>Idle</source>
        <translation>Ожидание</translation>
    </message>
    <message>
        <source>Working</source>
        <translation>Работает</translation>
    </message>
    <message>
        <source>Not responding</source>
        <translation>Не отвечает</translation>
    </message>
    <message>
        <source>Waiting for tasks completing...</source>
        <translation>Ожидание завершения задач...</translation>
    </message>
    <message>
        <source>Executing tasks list</source>
        <translation>Список выполняемых задач</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
    <message>
        <source>Active tasks list</source>
        <translation>Список активных задач</translation>
    </message>
</context>
<context>
    <name>simpleDrawingWidget</name>
    <message>
        <source>No data to draw</source>
        <translation>Нет данных для отображения</translation>
    </message>
</context>
<context>
    <name>specPointDrawning</name>
    <message>
        <source>Manual</source>
        <translation>Ручная</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>Автоматическая</translation>
    </message>
    <message>
        <source>Tropopause</source>
        <translation>Тропопауза</translation>
    </message>
    <message>
        <source>First point</source>
        <translation>Первая точка</translation>
    </message>
    <message>
        <source>Maximum wind</source>
        <translation>Максимальный ветер</translation>
    </message>
    <message>
        <source>Higher wind</source>
        <translation>Усиление ветра</translation>
    </message>
    <message>
        <source>Delete point</source>
        <translation>Удалить точку</translation>
    </message>
    <message>
        <source>Add as &quot;%1&quot;</source>
        <translation>Добавить как «%1»</translation>
    </message>
    <message>
        <source>Change to &quot;%1&quot;</source>
        <translation>Сменить на «%1»</translation>
    </message>
    <message>
        <source>%1 hPa</source>
        <translation>%1 гПа</translation>
    </message>
    <message>
        <source>%1 km</source>
        <translation>%1 км</translation>
    </message>
    <message>
        <source>Specpoint [%2] %1km</source>
        <translation>Особая точка [%2] %1 км</translation>
    </message>
    <message>
        <source>Add point %1km/%2</source>
        <translation>Добавить точку %1 км/%2</translation>
    </message>
    <message>
        <source>Delete point %1km/%2</source>
        <translation>Удалить точку %1 км/%2</translation>
    </message>
    <message>
        <source>RMB - show menu</source>
        <translation>ПКМ - показать меню</translation>
    </message>
    <message>
        <source>%1℃</source>
        <translation>%1℃</translation>
    </message>
    <message>
        <source>%1%</source>
        <translation>%1%</translation>
    </message>
    <message>
        <source>%1m/s</source>
        <translation>%1 м/с</translation>
    </message>
    <message>
        <source>%1°</source>
        <translation>%1°</translation>
    </message>
</context>
<context>
    <name>telemetryMapWidget</name>
    <message>
        <source>OpenStreetMap</source>
        <translation>OpenStreetMap</translation>
    </message>
    <message>
        <source>Map tiler (SAT)</source>
        <translation>Map tiler (спутник)</translation>
    </message>
    <message>
        <source>OSM intel (wikimedia)</source>
        <translation>OSM intel (wikimedia)</translation>
    </message>
    <message>
        <source>Toner (stamen)</source>
        <translation>Toner (stamen)</translation>
    </message>
    <message>
        <source>Watercolor (stamen)</source>
        <translation>Акварель (stamen)</translation>
    </message>
    <message>
        <source>Tile servers</source>
        <translation>Серверы тайлов</translation>
    </message>
    <message>
        <source>Map tiler access key</source>
        <translation>Ключ доступа Map tiler</translation>
    </message>
    <message>
        <source>Tiles</source>
        <translation>Тайлы</translation>
    </message>
    <message>
        <source>Zoom+</source>
        <translation>Масштаб+</translation>
    </message>
    <message>
        <source>Zoom-</source>
        <translation>Масштаб-</translation>
    </message>
    <message>
        <source>Map</source>
        <translation>Карта</translation>
    </message>
</context>
<context>
    <name>completeResonDialog</name>
    <message>
        <source>Select completion reason</source>
        <translation>Выбор причины завершения</translation>
    </message>
    <message>
        <source>Fly completing code</source>
        <translation>Код завершения полёта</translation>
    </message>
    <message>
        <source>Comment</source>
        <translation>Комментарий</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
</context>
<context>
    <name>mainInterfaceMSessionLinkedWidgets</name>
    <message>
        <source>Enter prefly options</source>
        <translation>Ввод предполётных данных</translation>
    </message>
    <message>
        <source>By local weather</source>
        <translation>По местной погоде</translation>
    </message>
    <message>
        <source>Telemetry data</source>
        <translation>Телеметрия</translation>
    </message>
    <message>
        <source>Local weather</source>
        <translation>Местная погода</translation>
    </message>
    <message>
        <source>Temp-Humi</source>
        <translation>Темп-Влажн</translation>
    </message>
    <message>
        <source>Speed-dir</source>
        <translation>Скор-напр</translation>
    </message>
    <message>
        <source>ADP</source>
        <translation>АДП</translation>
    </message>
    <message>
        <source>User drawnings</source>
        <translation>Графики пользователя</translation>
    </message>
    <message>
        <source>Map</source>
        <translation>Карта</translation>
    </message>
    <message>
        <source>T/H</source>
        <translation>Т/В</translation>
    </message>
    <message>
        <source>Wind</source>
        <translation>Ветер</translation>
    </message>
    <message>
        <source>Azimuth/angle:</source>
        <translation>Азимут/угол:</translation>
    </message>
    <message>
        <source>Slant range:</source>
        <translation>Наклонная дальность:</translation>
    </message>
    <message>
        <source>Height:</source>
        <translation>Высота:</translation>
    </message>
    <message>
        <source>Pressure:</source>
        <translation>Давление:</translation>
    </message>
    <message>
        <source>Tuner freq:</source>
        <translation>Частота приёмника:</translation>
    </message>
    <message>
        <source>Temperature:</source>
        <translation>Температура:</translation>
    </message>
    <message>
        <source>Humidity:</source>
        <translation>Влажность:</translation>
    </message>
    <message>
        <source>Wind speed:</source>
        <translation>Скорость ветра:</translation>
    </message>
    <message>
        <source>Lifting speed:</source>
        <translation>Скорость подъёма:</translation>
    </message>
    <message>
        <source>Signal quality:</source>
        <translation>Качество сигнала:</translation>
    </message>
    <message>
        <source>1-km layer wind:</source>
        <translation>Ветер слоя 1 км:</translation>
    </message>
    <message>
        <source>Sonde time:</source>
        <translation>Время зонда:</translation>
    </message>
    <message>
        <source>Current state</source>
        <translation>Текущее состояние</translation>
    </message>
    <message>
        <source>State switch</source>
        <translation>Смена состояния</translation>
    </message>
    <message>
        <source> m</source>
        <translation> м</translation>
    </message>
    <message>
        <source>%1 m</source>
        <translation>%1 м</translation>
    </message>
    <message>
        <source>%1 km</source>
        <translation>%1 км</translation>
    </message>
    <message>
        <source> °C</source>
        <translation> °C</translation>
    </message>
    <message>
        <source> m/s</source>
        <translation> м/с</translation>
    </message>
    <message>
        <source>%1 MHz</source>
        <translation>%1 МГц</translation>
    </message>
    <message>
        <source>%1%[%2]</source>
        <translation>%1%[%2]</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>Can not change session state!</source>
        <translation>Не удалось сменить состояние сеанса!</translation>
    </message>
    <message>
        <source>Can not change state: %1</source>
        <translation>Не удалось сменить состояние: %1</translation>
    </message>
    <message>
        <source>Can not modify prefly data in this state</source>
        <translation>В этом состоянии предполётные данные изменить нельзя</translation>
    </message>
    <message>
        <source>Visible columns</source>
        <translation>Видимые столбцы</translation>
    </message>
    <message>
        <source>T,°C</source>
        <translation>T,°C</translation>
    </message>
    <message>
        <source>U,%</source>
        <translation>U,%</translation>
    </message>
    <message>
        <source>P,hPa</source>
        <translation>P,гПа</translation>
    </message>
    <message>
        <source>H,m</source>
        <translation>H,м</translation>
    </message>
    <message>
        <source>Az,°</source>
        <translation>Аз,°</translation>
    </message>
    <message>
        <source>El,°</source>
        <translation>Уг,°</translation>
    </message>
    <message>
        <source>Sr,°</source>
        <translation>Нд,°</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Стоп</translation>
    </message>
    <message>
        <source>Transmitter shift, MHz</source>
        <translation>Сдвиг передатчика, МГц</translation>
    </message>
    <message>
        <source>Step moving config</source>
        <translation>Шаги наведения</translation>
    </message>
    <message>
        <source>Big step,°</source>
        <translation>Большой шаг,°</translation>
    </message>
    <message>
        <source>Small step,°</source>
        <translation>Малый шаг,°</translation>
    </message>
    <message>
        <source>Prefly data</source>
        <translation>Предполётные данные</translation>
    </message>
    <message>
        <source>Current data</source>
        <translation>Текущие данные</translation>
    </message>
    <message>
        <source>A coefficient</source>
        <translation>Коэффициент A</translation>
    </message>
    <message>
        <source>B coefficient</source>
        <translation>Коэффициент B</translation>
    </message>
    <message>
        <source>C coefficient</source>
        <translation>Коэффициент C</translation>
    </message>
    <message>
        <source>Serial number</source>
        <translation>Серийный номер</translation>
    </message>
    <message>
        <source>Manufactured</source>
        <translation>Дата изготовления</translation>
    </message>
    <message>
        <source>Sensors serial</source>
        <translation>Номер датчиков</translation>
    </message>
    <message>
        <source>Wind speed, m/s</source>
        <translation>Скорость ветра, м/с</translation>
    </message>
    <message>
        <source>Wind dir, °</source>
        <translation>Направление ветра, °</translation>
    </message>
    <message>
        <source>Surface pressure, hPa</source>
        <translation>Давление у земли, гПа</translation>
    </message>
    <message>
        <source>Surface temperature, °C</source>
        <translation>Температура у земли, °C</translation>
    </message>
    <message>
        <source>Surface humidity, %</source>
        <translation>Влажность у земли, %</translation>
    </message>
    <message>
        <source>Forecast</source>
        <translation>Прогноз</translation>
    </message>
    <message>
        <source>Latitude</source>
        <translation>Широта</translation>
    </message>
    <message>
        <source>Longitude</source>
        <translation>Долгота</translation>
    </message>
    <message>
        <source>Azimuth</source>
        <translation>Азимут</translation>
    </message>
    <message>
        <source>Elevation</source>
        <translation>Угол места</translation>
    </message>
    <message>
        <source>Height, m</source>
        <translation>Высота, м</translation>
    </message>
    <message>
        <source>Distance, m</source>
        <translation>Дальность, м</translation>
    </message>
    <message>
        <source>Temperature, °C</source>
        <translation>Температура, °C</translation>
    </message>
    <message>
        <source>Humidity, %</source>
        <translation>Влажность, %</translation>
    </message>
    <message>
        <source>Pressure, hPa</source>
        <translation>Давление, гПа</translation>
    </message>
    <message>
        <source>Battery voltage, V</source>
        <translation>Напряжение батареи, В</translation>
    </message>
    <message>
        <source>S</source>
        <translation>Ю</translation>
    </message>
    <message>
        <source>N</source>
        <translation>С</translation>
    </message>
    <message>
        <source>W</source>
        <translation>З</translation>
    </message>
    <message>
        <source>E</source>
        <translation>В</translation>
    </message>
    <message>
        <source>hPa</source>
        <translation>гПа</translation>
    </message>
</context>
<context>
    <name>adpDrawning</name>
    <message>
        <source>km</source>
        <translation>км</translation>
    </message>
    <message>
        <source>Tropopause</source>
        <translation>Тропопауза</translation>
    </message>
    <message>
        <source>t=%1ºC</source>
        <translation>t=%1ºC</translation>
    </message>
    <message>
        <source>H=%1km</source>
        <translation>H=%1км</translation>
    </message>
    <message>
        <source>dT=%1ºC dH=%2m</source>
        <translation>dT=%1ºC dH=%2м</translation>
    </message>
    <message>
        <source>%1 m</source>
        <translation>%1 м</translation>
    </message>
    <message>
        <source>CL</source>
        <translation>УК</translation>
    </message>
    <message>
        <source>%1° – %2 m/s</source>
        <translation>%1° – %2 м/с</translation>
    </message>
</context>
<context>
    <name>userDrawningsEditor</name>
    <message>
        <source>Name</source>
        <translation>Название</translation>
    </message>
    <message>
        <source>Charts</source>
        <translation>Графики</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Добавить</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Удалить</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Add drawning</source>
        <translation>Добавить график</translation>
    </message>
    <message>
        <source>Edit drawning</source>
        <translation>Изменить график</translation>
    </message>
    <message>
        <source>X axis</source>
        <translation>Ось X</translation>
    </message>
    <message>
        <source>Y axis</source>
        <translation>Ось Y</translation>
    </message>
    <message>
        <source>Color</source>
        <translation>Цвет</translation>
    </message>
    <message>
        <source>Line</source>
        <translation>Линия</translation>
    </message>
</context>
<context>
    <name>userDrawningsWidget</name>
    <message>
        <source>Add drawning</source>
        <translation>Добавить график</translation>
    </message>
    <message>
        <source>Edit drawning</source>
        <translation>Изменить график</translation>
    </message>
    <message>
        <source>Remove drawning</source>
        <translation>Удалить график</translation>
    </message>
</context>
<context>
    <name>phaseIndicator</name>
    <message>
        <source>Azimuth</source>
        <translation>Азимут</translation>
    </message>
    <message>
        <source>Phase 2</source>
        <translation>Фаза 2</translation>
    </message>
    <message>
        <source>Phase 4</source>
        <translation>Фаза 4</translation>
    </message>
    <message>
        <source>Elevation</source>
        <translation>Угол места</translation>
    </message>
    <message>
        <source>Phase 1</source>
        <translation>Фаза 1</translation>
    </message>
    <message>
        <source>Phase 3</source>
        <translation>Фаза 3</translation>
    </message>
</context>
<context>
    <name>widgetTunerControl</name>
    <message>
        <source>Navigate to release point</source>
        <translation>Навести на точку выпуска</translation>
    </message>
    <message>
        <source>Transceiver</source>
        <translation>Приёмопередатчик</translation>
    </message>
    <message>
        <source>Sonde tracking</source>
        <translation>Сопровождение зонда</translation>
    </message>
    <message>
        <source>ESA zone</source>
        <translation>Зона ЭСА</translation>
    </message>
    <message>
        <source>RSSI</source>
        <translation>RSSI</translation>
    </message>
    <message>
        <source>AFC</source>
        <translation>АПЧ</translation>
    </message>
    <message>
        <source>MFC</source>
        <translation>РПЧ</translation>
    </message>
    <message>
        <source>Auto</source>
        <translation>Авто</translation>
    </message>
    <message>
        <source>Far</source>
        <translation>Дальняя</translation>
    </message>
    <message>
        <source>Near</source>
        <translation>Ближняя</translation>
    </message>
    <message>
        <source>On</source>
        <translation>Вкл</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Выкл</translation>
    </message>
    <message>
        <source>Min</source>
        <translation>Мин</translation>
    </message>
    <message>
        <source>Max</source>
        <translation>Макс</translation>
    </message>
    <message>
        <source>Aut</source>
        <translation>Авт</translation>
    </message>
    <message>
        <source>Man</source>
        <translation>Руч</translation>
    </message>
    <message>
        <source>Calibrating...</source>
        <translation>Калибровка...</translation>
    </message>
    <message>
        <source>Calibrate driver</source>
        <translation>Калибровать привод</translation>
    </message>
    <message>
        <source>Flipping locator...</source>
        <translation>Переворот локатора...</translation>
    </message>
    <message>
        <source>Flip locator</source>
        <translation>Перевернуть локатор</translation>
    </message>
</context>
<context>
    <name>widgetLocatorEsaAndPosCtl</name>
    <message>
        <source>Near</source>
        <translation>Ближняя</translation>
    </message>
    <message>
        <source>Far</source>
        <translation>Дальняя</translation>
    </message>
    <message>
        <source>Calibrating</source>
        <translation>Калибровка</translation>
    </message>
    <message>
        <source>Set azimuth</source>
        <translation>Задать азимут</translation>
    </message>
    <message>
        <source>Geodetic: %1°</source>
        <translation>Геодезический: %1°</translation>
    </message>
    <message>
        <source>Set elevation</source>
        <translation>Задать угол места</translation>
    </message>
</context>
<context>
    <name>QSpectrPainter</name>
    <message>
        <source>No data</source>
        <translation>Нет данных</translation>
    </message>
    <message>
        <source>Selected freq: %1 kHz</source>
        <translation>Выбранная частота: %1 кГц</translation>
    </message>
    <message>
        <source>Selected freq: %1 MHz</source>
        <translation>Выбранная частота: %1 МГц</translation>
    </message>
    <message>
        <source>Peak freq: %1 kHz</source>
        <translation>Частота пика: %1 кГц</translation>
    </message>
    <message>
        <source>Peak freq: %1 MHz</source>
        <translation>Частота пика: %1 МГц</translation>
    </message>
    <message>
        <source>%1M</source>
        <translation>%1M</translation>
    </message>
    <message>
        <source>Power is off</source>
        <translation>Питание выключено</translation>
    </message>
</context>
<context>
    <name>QWindowOscPainter</name>
    <message>
        <source>No data</source>
        <translation>Нет данных</translation>
    </message>
    <message>
        <source>%1 us</source>
        <translation>%1 мкс</translation>
    </message>
    <message>
        <source>%1 km</source>
        <translation>%1 км</translation>
    </message>
</context>
<context>
    <name>LocatorPauseFindCtlFragment</name>
    <message>
        <source>Pause search settings</source>
        <translation>Настройки поиска паузы</translation>
    </message>
    <message>
        <source>From point</source>
        <translation>Откуда</translation>
    </message>
    <message>
        <source>To where</source>
        <translation>Куда</translation>
    </message>
    <message>
        <source>From 0 km</source>
        <translation>С 0 км</translation>
    </message>
    <message>
        <source>From 300 km</source>
        <translation>С 300 км</translation>
    </message>
    <message>
        <source>From current pos</source>
        <translation>С текущей позиции</translation>
    </message>
    <message>
        <source>Forward</source>
        <translation>Вперёд</translation>
    </message>
    <message>
        <source>Reward</source>
        <translation>Назад</translation>
    </message>
    <message>
        <source>Enable autofollow on sonde found</source>
        <translation>Автосопровождение при обнаружении зонда</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Пуск</translation>
    </message>
</context>
<context>
    <name>LocatorWindowFollowCtlFragment</name>
    <message>
        <source>Range following</source>
        <translation>Сопровождение по дальности</translation>
    </message>
    <message>
        <source>Auto</source>
        <translation>Авто</translation>
    </message>
    <message>
        <source>Manual</source>
        <translation>Ручное</translation>
    </message>
    <message>
        <source>Window offset</source>
        <translation>Смещение окна</translation>
    </message>
    <message>
        <source>Pause pos</source>
        <translation>Позиция паузы</translation>
    </message>
    <message>
        <source>uS</source>
        <translation>мкс</translation>
    </message>
    <message>
        <source>km</source>
        <translation>км</translation>
    </message>
</context>
<context>
    <name>SondeAutoSearchConfigFragment</name>
    <message>
        <source>Base interval (us)</source>
        <translation>Базовый интервал (мкс)</translation>
    </message>
    <message>
        <source>Temp interval (us)</source>
        <translation>Интервал температуры (мкс)</translation>
    </message>
    <message>
        <source>Humi interval (us)</source>
        <translation>Интервал влажности (мкс)</translation>
    </message>
    <message>
        <source>Battery voltage (V)</source>
        <translation>Напряжение батареи (В)</translation>
    </message>
</context>
<context>
    <name>hardwareStatusPage</name>
    <message>
        <source>Hardware components status for &quot;%1&quot;:</source>
        <translation>Состояние компонентов оборудования «%1»:</translation>
    </message>
</context>
<context>
    <name>hardware::hwComponentFan</name>
    <message>
        <source>Fan speed</source>
        <translation>Скорость вентилятора</translation>
    </message>
    <message>
        <source>RPM</source>
        <translation>об/мин</translation>
    </message>
    <message>
        <source>Cooler Fan</source>
        <translation>Вентилятор охлаждения</translation>
    </message>
</context>
<context>
    <name>hardware::hwComponentPowerLine</name>
    <message>
        <source>Main power line</source>
        <translation>Основная линия питания</translation>
    </message>
    <message>
        <source>Backup power line</source>
        <translation>Резервная линия питания</translation>
    </message>
    <message>
        <source>PC commuted</source>
        <translation>Коммутируемое питание ПК</translation>
    </message>
    <message>
        <source>PC source</source>
        <translation>Источник питания ПК</translation>
    </message>
    <message>
        <source>LNA warmer</source>
        <translation>Подогрев МШУ</translation>
    </message>
    <message>
        <source>Main power line (AC)</source>
        <translation>Основная линия питания (сеть)</translation>
    </message>
    <message>
        <source>V</source>
        <translation>В</translation>
    </message>
    <message>
        <source>Maximal value</source>
        <translation>Максимальное значение</translation>
    </message>
    <message>
        <source>Minimal value</source>
        <translation>Минимальное значение</translation>
    </message>
    <message>
        <source>Powersource line</source>
        <translation>Линия питания</translation>
    </message>
</context>
<context>
    <name>hardware::hwComponentComport</name>
    <message>
        <source>Receive bytes</source>
        <translation>Принято байт</translation>
    </message>
    <message>
        <source>Transmit bytes</source>
        <translation>Передано байт</translation>
    </message>
    <message>
        <source>Bytes</source>
        <translation>байт</translation>
    </message>
    <message>
        <source>Embedded serial port</source>
        <translation>Встроенный последовательный порт</translation>
    </message>
</context>
<context>
    <name>hardware::hwComponentTelemetryView</name>
    <message>
        <source>Telemetry view</source>
        <translation>Телеметрия</translation>
    </message>
    <message>
        <source>Maximal value</source>
        <translation>Максимальное значение</translation>
    </message>
    <message>
        <source>Minimal value</source>
        <translation>Минимальное значение</translation>
    </message>
</context>
<context>
    <name>locatorServiceWindow</name>
    <message>
        <source>Locator service window</source>
        <translation>Сервисное окно локатора</translation>
    </message>
    <message>
        <source>Control</source>
        <translation>Управление</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Поиск</translation>
    </message>
    <message>
        <source>Parameters</source>
        <translation>Параметры</translation>
    </message>
    <message>
        <source>Sun tracking</source>
        <translation>Слежение за солнцем</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Стоп</translation>
    </message>
    <message>
        <source>Hardware coords</source>
        <translation>Аппаратные координаты</translation>
    </message>
    <message>
        <source>Azimuth</source>
        <translation>Азимут</translation>
    </message>
    <message>
        <source>Elevation</source>
        <translation>Угол места</translation>
    </message>
    <message>
        <source>Geo coords</source>
        <translation>Географические координаты</translation>
    </message>
    <message>
        <source>Sun position</source>
        <translation>Положение солнца</translation>
    </message>
    <message>
        <source>Point to the sun</source>
        <translation>Навести на солнце</translation>
    </message>
    <message>
        <source>Record sun file</source>
        <translation>Записать файл солнца</translation>
    </message>
    <message>
        <source>Stop recording</source>
        <translation>Остановить запись</translation>
    </message>
    <message>
        <source>Steps</source>
        <translation>Шаги</translation>
    </message>
    <message>
        <source>GL (%)</source>
        <translation>УУ (%)</translation>
    </message>
    <message>
        <source>Azimuth offset:</source>
        <translation>Смещение азимута:</translation>
    </message>
    <message>
        <source>Elevation offset:</source>
        <translation>Смещение угла места:</translation>
    </message>
    <message>
        <source>Sun file recording</source>
        <translation>Запись файла солнца</translation>
    </message>
    <message>
        <source>File path:</source>
        <translation>Путь к файлу:</translation>
    </message>
    <message>
        <source>Time interval (s):</source>
        <translation>Интервал времени (с):</translation>
    </message>
    <message>
        <source>Invalid capture interval: %1!</source>
        <translation>Неверный интервал записи: %1!</translation>
    </message>
    <message>
        <source>Can not create file: %1!</source>
        <translation>Не удалось создать файл: %1!</translation>
    </message>
    <message>
        <source>Error while writing file: %1!</source>
        <translation>Ошибка записи файла: %1!</translation>
    </message>
    <message>
        <source>Select Directory</source>
        <translation>Выбор папки</translation>
    </message>
    <message>
        <source>Sun file is recording now: %1</source>
        <translation>Идёт запись файла солнца: %1</translation>
    </message>
    <message>
        <source>Close window and stop recording?</source>
        <translation>Закрыть окно и остановить запись?</translation>
    </message>
</context>
<context>
    <name>QArchiveTreeWidget</name>
    <message>
        <source>All records</source>
        <translation>Все записи</translation>
    </message>
    <message>
        <source>January</source>
        <translation>Январь</translation>
    </message>
    <message>
        <source>February</source>
        <translation>Февраль</translation>
    </message>
    <message>
        <source>March</source>
        <translation>Март</translation>
    </message>
    <message>
        <source>April</source>
        <translation>Апрель</translation>
    </message>
    <message>
        <source>May</source>
        <translation>Май</translation>
    </message>
    <message>
        <source>June</source>
        <translation>Июнь</translation>
    </message>
    <message>
        <source>July</source>
        <translation>Июль</translation>
    </message>
    <message>
        <source>August</source>
        <translation>Август</translation>
    </message>
    <message>
        <source>September</source>
        <translation>Сентябрь</translation>
    </message>
    <message>
        <source>October</source>
        <translation>Октябрь</translation>
    </message>
    <message>
        <source>November</source>
        <translation>Ноябрь</translation>
    </message>
    <message>
        <source>December</source>
        <translation>Декабрь</translation>
    </message>
</context>
<context>
    <name>QArchiveTableWidget</name>
    <message>
        <source>##</source>
        <translation>№</translation>
    </message>
    <message>
        <source>Date/time</source>
        <translation>Дата/время</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>Описание</translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation>Загрузка...</translation>
    </message>
    <message>
        <source>Loading error</source>
        <translation>Ошибка загрузки</translation>
    </message>
    <message>
        <source>Wrong data</source>
        <translation>Неверные данные</translation>
    </message>
    <message>
        <source>%1.%2.%3</source>
        <translation>%1.%2.%3</translation>
    </message>
    <message>
        <source>%1.%2.%3 %4.%5.%6</source>
        <translation>%1.%2.%3 %4.%5.%6</translation>
    </message>
    <message>
        <source>%1km-%2km</source>
        <translation>%1км-%2км</translation>
    </message>
    <message>
        <source>%1km</source>
        <translation>%1км</translation>
    </message>
    <message>
        <source>(%1h%2m%3s)</source>
        <translation>(%1ч%2м%3с)</translation>
    </message>
    <message>
        <source>[%1km]</source>
        <translation>[%1км]</translation>
    </message>
</context>
<context>
    <name>QArchiveFileInfoWidget</name>
    <message>
        <source>Detailed information</source>
        <translation>Подробная информация</translation>
    </message>
    <message>
        <source>Station</source>
        <translation>Станция</translation>
    </message>
    <message>
        <source>Description:</source>
        <translation>Описание:</translation>
    </message>
    <message>
        <source>Index:</source>
        <translation>Индекс:</translation>
    </message>
    <message>
        <source>District:</source>
        <translation>Район:</translation>
    </message>
    <message>
        <source>Pre-fly data</source>
        <translation>Предполётные данные</translation>
    </message>
    <message>
        <source>Wind:</source>
        <translation>Ветер:</translation>
    </message>
    <message>
        <source>Pressure:</source>
        <translation>Давление:</translation>
    </message>
    <message>
        <source>Temperature:</source>
        <translation>Температура:</translation>
    </message>
    <message>
        <source>Humidity:</source>
        <translation>Влажность:</translation>
    </message>
    <message>
        <source>Cloudiness:</source>
        <translation>Облачность:</translation>
    </message>
    <message>
        <source>Fly</source>
        <translation>Полёт</translation>
    </message>
    <message>
        <source>Start height:</source>
        <translation>Начальная высота:</translation>
    </message>
    <message>
        <source>End height:</source>
        <translation>Конечная высота:</translation>
    </message>
    <message>
        <source>Fly distance:</source>
        <translation>Дальность полёта:</translation>
    </message>
    <message>
        <source>Fly time:</source>
        <translation>Время полёта:</translation>
    </message>
    <message>
        <source>Additional</source>
        <translation>Дополнительно</translation>
    </message>
    <message>
        <source>Meteosonde:</source>
        <translation>Радиозонд:</translation>
    </message>
    <message>
        <source>Operator:</source>
        <translation>Оператор:</translation>
    </message>
    <message>
        <source>Loading error</source>
        <translation>Ошибка загрузки</translation>
    </message>
</context>
<context>
    <name>QArchiveViewWidget</name>
    <message>
        <source>Time filter tree</source>
        <translation>Фильтр по времени</translation>
    </message>
    <message>
        <source>Archived record table</source>
        <translation>Таблица архивных записей</translation>
    </message>
    <message>
        <source>Selected record info</source>
        <translation>Сведения о выбранной записи</translation>
    </message>
    <message>
        <source>Open file</source>
        <translation>Открыть файл</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Обновить</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Экспорт</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>Can not open file!</source>
        <translation>Невозможно открыть файл!</translation>
    </message>
</context>
<context>
    <name>telegrammTextViewer</name>
    <message>
        <source>Data is not formed: %1</source>
        <translation>Данные не сформированы: %1</translation>
    </message>
</context>
<context>
    <name>guiTabsOptionsTableCtl</name>
    <message>
        <source>##</source>
        <translation>##</translation>
    </message>
    <message>
        <source>Format</source>
        <translation>Формат</translation>
    </message>
    <message>
        <source>Configuration</source>
        <translation>Конфигурация</translation>
    </message>
    <message>
        <source>Tab caption</source>
        <translation>Заголовок вкладки</translation>
    </message>
    <message>
        <source>Add new telegramm</source>
        <translation>Добавить телеграмму</translation>
    </message>
    <message>
        <source>Edit telegramm</source>
        <translation>Изменить телеграмму</translation>
    </message>
    <message>
        <source>Move up</source>
        <translation>Переместить вверх</translation>
    </message>
    <message>
        <source>Move down</source>
        <translation>Переместить вниз</translation>
    </message>
    <message>
        <source>Delete telegramm</source>
        <translation>Удалить телеграмму</translation>
    </message>
</context>
<context>
    <name>guiTelegTabsEditorDlg</name>
    <message>
        <source>Telegramm list element editor</source>
        <translation>Редактор элемента списка телеграмм</translation>
    </message>
    <message>
        <source>Caption</source>
        <translation>Заголовок</translation>
    </message>
    <message>
        <source>Format</source>
        <translation>Формат</translation>
    </message>
    <message>
        <source>Configuration</source>
        <translation>Конфигурация</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
</context>
<context>
    <name>LogConfigureDialog</name>
    <message>
        <source>Logging configuration</source>
        <translation>Настройка журналирования</translation>
    </message>
    <message>
        <source>Log group</source>
        <translation>Группа журнала</translation>
    </message>
    <message>
        <source>Log level</source>
        <translation>Уровень журнала</translation>
    </message>
    <message>
        <source>Set to defaults values</source>
        <translation>Значения по умолчанию</translation>
    </message>
    <message>
        <source>Set all to max</source>
        <translation>Все на максимум</translation>
    </message>
    <message>
        <source>Set all to min</source>
        <translation>Все на минимум</translation>
    </message>
    <message>
        <source>Group sets</source>
        <translation>Наборы групп</translation>
    </message>
    <message>
        <source>0. None</source>
        <translation>0. Нет</translation>
    </message>
    <message>
        <source>1. Critical error</source>
        <translation>1. Критическая ошибка</translation>
    </message>
    <message>
        <source>2. Error</source>
        <translation>2. Ошибка</translation>
    </message>
    <message>
        <source>3. Warning</source>
        <translation>3. Предупреждение</translation>
    </message>
    <message>
        <source>4. Information</source>
        <translation>4. Информация</translation>
    </message>
    <message>
        <source>5. Debug info</source>
        <translation>5. Отладочная информация</translation>
    </message>
    <message>
        <source>6. Tracing</source>
        <translation>6. Трассировка</translation>
    </message>
    <message>
        <source>Set to defaults</source>
        <translation>По умолчанию</translation>
    </message>
    <message>
        <source>Up to </source>
        <translation>Поднять до </translation>
    </message>
    <message>
        <source>Down to</source>
        <translation>Понизить до</translation>
    </message>
</context>
<context>
    <name>loggingGroupSets</name>
    <message>
        <source>Telemetry decoders</source>
        <translation>Декодеры телеметрии</translation>
    </message>
    <message>
        <source>Gui operations</source>
        <translation>Работа интерфейса</translation>
    </message>
    <message>
        <source>Audio</source>
        <translation>Звук</translation>
    </message>
    <message>
        <source>Internet/intranet funtions</source>
        <translation>Функции интернета и локальной сети</translation>
    </message>
    <message>
        <source>Telemetry processing</source>
        <translation>Обработка телеметрии</translation>
    </message>
    <message>
        <source>Reports</source>
        <translation>Отчёты</translation>
    </message>
    <message>
        <source>Telemetry data &amp; specpoints</source>
        <translation>Данные телеметрии и особые точки</translation>
    </message>
    <message>
        <source>Meteosession</source>
        <translation>Метеосессия</translation>
    </message>
    <message>
        <source>Application core routines</source>
        <translation>Ядро приложения</translation>
    </message>
    <message>
        <source>Options and configuration</source>
        <translation>Параметры и конфигурация</translation>
    </message>
    <message>
        <source>Geo math</source>
        <translation>Геоматематика</translation>
    </message>
    <message>
        <source>Application components</source>
        <translation>Компоненты приложения</translation>
    </message>
    <message>
        <source>Arhive</source>
        <translation>Архив</translation>
    </message>
    <message>
        <source>File formats</source>
        <translation>Форматы файлов</translation>
    </message>
    <message>
        <source>Tesseline locator</source>
        <translation>Локатор Tesseline</translation>
    </message>
    <message>
        <source>BS Ostra</source>
        <translation>БС Ostra</translation>
    </message>
    <message>
        <source>Hardware common</source>
        <translation>Оборудование: общее</translation>
    </message>
</context>
<context>
    <name>QRamLogView</name>
    <message>
        <source>Log view</source>
        <translation>Просмотр журнала</translation>
    </message>
    <message>
        <source>Auto scroll log</source>
        <translation>Автопрокрутка журнала</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Время</translation>
    </message>
    <message>
        <source>Severity</source>
        <translation>Важность</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Файл</translation>
    </message>
    <message>
        <source>Function</source>
        <translation>Функция</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>Сообщение</translation>
    </message>
</context>
<context>
    <name>makeLogReportDialog</name>
    <message>
        <source>Make log report...</source>
        <translation>Создание отчёта о журналах...</translation>
    </message>
    <message>
        <source>Finded report elements</source>
        <translation>Найденные элементы отчёта</translation>
    </message>
    <message>
        <source>File name</source>
        <translation>Имя файла</translation>
    </message>
    <message>
        <source>File size</source>
        <translation>Размер файла</translation>
    </message>
    <message>
        <source>File information</source>
        <translation>Сведения о файле</translation>
    </message>
    <message>
        <source>Date-time</source>
        <translation>Дата и время</translation>
    </message>
    <message>
        <source>Report status</source>
        <translation>Состояние отчёта</translation>
    </message>
    <message>
        <source>Report config</source>
        <translation>Настройка отчёта</translation>
    </message>
    <message>
        <source>Include config file</source>
        <translation>Включить файл конфигурации</translation>
    </message>
    <message>
        <source>No compression</source>
        <translation>Без сжатия</translation>
    </message>
    <message>
        <source>Fast compression</source>
        <translation>Быстрое сжатие</translation>
    </message>
    <message>
        <source>Max compression</source>
        <translation>Максимальное сжатие</translation>
    </message>
    <message>
        <source>Problem description:</source>
        <translation>Описание проблемы:</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Экспорт</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
    <message>
        <source>%1 Bytes</source>
        <translation>%1 байт</translation>
    </message>
    <message>
        <source>%1 kB</source>
        <translation>%1 КБ</translation>
    </message>
    <message>
        <source>%1 MB</source>
        <translation>%1 МБ</translation>
    </message>
    <message>
        <source>Unknown file type</source>
        <translation>Неизвестный тип файла</translation>
    </message>
    <message>
        <source>Binary hardware log</source>
        <translation>Двоичный журнал оборудования</translation>
    </message>
    <message>
        <source>Telemetry data</source>
        <translation>Данные телеметрии</translation>
    </message>
    <message>
        <source>Telemetry data, %1km, %2</source>
        <translation>Данные телеметрии, %1 км, %2</translation>
    </message>
    <message>
        <source>Text log file</source>
        <translation>Текстовый файл журнала</translation>
    </message>
    <message>
        <source>SW run at %1</source>
        <translation>Запуск ПО %1</translation>
    </message>
    <message>
        <source>Total files: %1</source>
        <translation>Всего файлов: %1</translation>
    </message>
    <message>
        <source>Total size: %1</source>
        <translation>Общий размер: %1</translation>
    </message>
    <message>
        <source>Zip archive</source>
        <translation>Zip-архив</translation>
    </message>
    <message>
        <source>zip file (*.zip)</source>
        <translation>zip-файл (*.zip)</translation>
    </message>
    <message>
        <source>File %1 already exists.<byte value="xd"/>
Do you want to replace it?</source>
        <translation>Файл %1 уже существует.<byte value="xd"/>
Заменить его?</translation>
    </message>
</context>
<context>
    <name>logReportExporter</name>
    <message>
        <source>Exporting data...</source>
        <translation>Экспорт данных...</translation>
    </message>
    <message>
        <source>Compress report data...</source>
        <translation>Сжатие данных отчёта...</translation>
    </message>
    <message>
        <source>Compress file %1...</source>
        <translation>Сжатие файла %1...</translation>
    </message>
    <message>
        <source>Writing archive to disk...</source>
        <translation>Запись архива на диск...</translation>
    </message>
    <message>
        <source>Report data</source>
        <translation>Данные отчёта</translation>
    </message>
    <message>
        <source>Successfully writen: %1</source>
        <translation>Успешно записан: %1</translation>
    </message>
    <message>
        <source>Failure, file not written: %1</source>
        <translation>Ошибка, файл не записан: %1</translation>
    </message>
    <message>
        <source>Log report exporter</source>
        <translation>Экспорт отчёта о журналах</translation>
    </message>
</context>
<context>
    <name>logFilesSearcher</name>
    <message>
        <source>Logs file searcher</source>
        <translation>Поиск файлов журналов</translation>
    </message>
</context>
<context>
    <name>audio::audioController</name>
    <message>
        <source>Audio manager</source>
        <translation>Аудио менеджер</translation>
    </message>
    <message>
        <source>Audio</source>
        <translation>Аудио</translation>
    </message>
    <message>
        <source>Audio/Events</source>
        <translation>Аудио/События</translation>
    </message>
    <message>
        <source>Output device</source>
        <translation>Устройство вывода</translation>
    </message>
    <message>
        <source>Test output device</source>
        <translation>Проверить устройство вывода</translation>
    </message>
    <message>
        <source>Master volume level (%)</source>
        <translation>Общий уровень громкости (%)</translation>
    </message>
    <message>
        <source>Play telemetry audio</source>
        <translation>Воспроизводить телеметрию</translation>
    </message>
    <message>
        <source>Telemetry volume</source>
        <translation>Громкость телеметрии</translation>
    </message>
    <message>
        <source>Play audio on events</source>
        <translation>Звук при событиях</translation>
    </message>
    <message>
        <source>Start flying</source>
        <translation>Начало полёта</translation>
    </message>
    <message>
        <source>Start falling</source>
        <translation>Начало падения</translation>
    </message>
    <message>
        <source>Fly completed</source>
        <translation>Полёт завершён</translation>
    </message>
    <message>
        <source>Notify with errors</source>
        <translation>Уведомление об ошибке</translation>
    </message>
    <message>
        <source>Notify with actions</source>
        <translation>Уведомление с действиями</translation>
    </message>
    <message>
        <source>Information notify</source>
        <translation>Информационное уведомление</translation>
    </message>
    <message>
        <source>Events</source>
        <translation>События</translation>
    </message>
    <message>
        <source>Telemetry playing, session 1</source>
        <translation>Воспроизведение телеметрии, сеанс 1</translation>
    </message>
    <message>
        <source>Telemetry playing, session 2</source>
        <translation>Воспроизведение телеметрии, сеанс 2</translation>
    </message>
</context>
<context>
    <name>dataLockManualAddDialog</name>
    <message>
        <source>Add data lock</source>
        <translation>Добавить блокировку данных</translation>
    </message>
    <message>
        <source>Editing data lock</source>
        <translation>Изменение блокировки данных</translation>
    </message>
    <message>
        <source>Lock description:</source>
        <translation>Описание блокировки:</translation>
    </message>
    <message>
        <source>Lock data to point</source>
        <translation>Блокировать данные до точки</translation>
    </message>
    <message>
        <source>Lock data from point to point</source>
        <translation>Блокировать данные от точки до точки</translation>
    </message>
    <message>
        <source>Lock type</source>
        <translation>Тип блокировки</translation>
    </message>
    <message>
        <source>From point</source>
        <translation>От точки</translation>
    </message>
    <message>
        <source>from height</source>
        <translation>от высоты</translation>
    </message>
    <message>
        <source>To point</source>
        <translation>До точки</translation>
    </message>
    <message>
        <source>to height</source>
        <translation>до высоты</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>----</source>
        <translation>----</translation>
    </message>
    <message>
        <source>&lt;No data&gt;</source>
        <translation>&lt;Нет данных&gt;</translation>
    </message>
    <message>
        <source>H=%1km, P=%2hPa</source>
        <translation>H=%1км, P=%2гПа</translation>
    </message>
</context>
<context>
    <name>simulationCtlToolWin</name>
    <message>
        <source>Position:</source>
        <translation>Позиция:</translation>
    </message>
    <message>
        <source>Speed:</source>
        <translation>Скорость:</translation>
    </message>
    <message>
        <source>Loading simulation file, %1%...</source>
        <translation>Загрузка файла симуляции, %1%...</translation>
    </message>
    <message>
        <source>Wrong hardware type, can&apos;t link interfaces</source>
        <translation>Неверный тип оборудования, невозможно связать интерфейсы</translation>
    </message>
    <message>
        <source>Simulating %1%...</source>
        <translation>Симуляция %1%...</translation>
    </message>
    <message>
        <source>Completed</source>
        <translation>Завершено</translation>
    </message>
    <message>
        <source>File open failed, error %1</source>
        <translation>Ошибка открытия файла, ошибка %1</translation>
    </message>
</context>
<context>
    <name>QDialog</name>
    <message>
        <source>Files for export:</source>
        <translation>Файлы для экспорта:</translation>
    </message>
    <message>
        <source>%1km-%2km</source>
        <translation>%1км-%2км</translation>
    </message>
    <message>
        <source>%1km</source>
        <translation>%1км</translation>
    </message>
    <message>
        <source>(%1h%2m%3s)</source>
        <translation>(%1ч%2м%3с)</translation>
    </message>
    <message>
        <source>[%1km]</source>
        <translation>[%1км]</translation>
    </message>
    <message>
        <source>%1.%2.%3  %4</source>
        <translation>%1.%2.%3  %4</translation>
    </message>
    <message>
        <source>%1.%2.%3 %4.%5.%6  %7</source>
        <translation>%1.%2.%3 %4.%5.%6  %7</translation>
    </message>
    <message>
        <source>Include current fly data</source>
        <translation>Включить данные текущего выпуска</translation>
    </message>
    <message>
        <source>Include selected data</source>
        <translation>Включить выбранные данные</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Сохранить</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Экспорт</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Export preparation</source>
        <translation>Подготовка экспорта</translation>
    </message>
</context>
<context>
    <name>ext::extManager</name>
    <message>
        <source>Extension library left out</source>
        <translation>Библиотека расширения не загружена</translation>
    </message>
    <message>
        <source>The program ended while it was loading an extension library. That library is left out until its mark %1 is removed.</source>
        <translation>Программа завершилась во время загрузки библиотеки расширения. Эта библиотека не загружается, пока не удалена её метка %1.</translation>
    </message>
    <message>
        <source>A fault in an extension library&apos;s code ended the program. That library is left out until its mark %1 is removed.</source>
        <translation>Сбой в коде библиотеки расширения завершил программу. Эта библиотека не загружается, пока не удалена её метка %1.</translation>
    </message>
    <message>
        <source>An extension library&apos;s code called exit and ended the program. That library is left out until its mark %1 is removed.</source>
        <translation>Код библиотеки расширения вызвал exit и завершил программу. Эта библиотека не загружается, пока не удалена её метка %1.</translation>
    </message>
    <message>
        <source>Extension libraries left out</source>
        <translation>Библиотеки расширений не загружены</translation>
    </message>
    <message>
        <source>The program died again and again soon after its start while an extension library was loaded, and nothing named the cause. That library is left out until its mark %1 is removed.</source>
        <translation>Программа раз за разом аварийно завершалась вскоре после запуска, пока была загружена библиотека расширения, и причина не была названа. Эта библиотека не загружается, пока не удалена её метка %1.</translation>
    </message>
    <message>
        <source>The program died again and again soon after its start, and nothing named the cause. Every extension library it had loaded is left out until its mark is removed: %1</source>
        <translation>Программа раз за разом аварийно завершалась вскоре после запуска, и причина не была названа. Каждая загруженная ею библиотека расширения не загружается, пока не удалена её метка: %1</translation>
    </message>
</context>
<context>
    <name>extCtl::controllerApiV1Comp</name>
    <message>
        <source>External control API v1</source>
        <translation>Внешнее API управления v1</translation>
    </message>
    <message>
        <source>External COM-Control API worker</source>
        <translation>Обработчик внешнего API управления по COM-порту</translation>
    </message>
    <message>
        <source>External control api v1</source>
        <translation>Внешнее API управления v1</translation>
    </message>
    <message>
        <source>External api</source>
        <translation>Внешнее API</translation>
    </message>
    <message>
        <source>Connection endpoint not found!</source>
        <translation>Точка подключения не найдена!</translation>
    </message>
    <message>
        <source>Cannot open connection endpoint. Err: %1</source>
        <translation>Не удаётся открыть точку подключения. Ошибка: %1</translation>
    </message>
    <message>
        <source>Connection</source>
        <translation>Подключение</translation>
    </message>
    <message>
        <source>Communication endpoint</source>
        <translation>Точка подключения</translation>
    </message>
    <message>
        <source>Baud rate</source>
        <translation>Скорость обмена</translation>
    </message>
    <message>
        <source>Data bits</source>
        <translation>Биты данных</translation>
    </message>
    <message>
        <source>8 data bits</source>
        <translation>8 бит данных</translation>
    </message>
    <message>
        <source>9 data bits</source>
        <translation>9 бит данных</translation>
    </message>
    <message>
        <source>Stop bits</source>
        <translation>Стоповые биты</translation>
    </message>
    <message>
        <source>1 stop bit</source>
        <translation>1 стоповый бит</translation>
    </message>
    <message>
        <source>1.5 stop bits</source>
        <translation>1,5 стоповых бита</translation>
    </message>
    <message>
        <source>2 stop bits</source>
        <translation>2 стоповых бита</translation>
    </message>
    <message>
        <source>Parity</source>
        <translation>Чётность</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Нет</translation>
    </message>
    <message>
        <source>Protocol</source>
        <translation>Протокол</translation>
    </message>
    <message>
        <source>Text tables/telegramms encoding</source>
        <translation>Кодировка текстовых таблиц и телеграмм</translation>
    </message>
    <message>
        <source>115200</source>
        <translation>115200</translation>
    </message>
    <message>
        <source>14400</source>
        <translation>14400</translation>
    </message>
    <message>
        <source>19200</source>
        <translation>19200</translation>
    </message>
    <message>
        <source>256000</source>
        <translation>256000</translation>
    </message>
    <message>
        <source>38400</source>
        <translation>38400</translation>
    </message>
    <message>
        <source>57600</source>
        <translation>57600</translation>
    </message>
    <message>
        <source>9600</source>
        <translation>9600</translation>
    </message>
</context>
<context>
    <name>archive::archiveController</name>
    <message>
        <source>Not a readable data file</source>
        <translation>Файл не является читаемым файлом данных</translation>
    </message>
    <message>
        <source>Archive loader</source>
        <translation>Загрузчик архива</translation>
    </message>
    <message>
        <source>Archive worker</source>
        <translation>Обработчик архива</translation>
    </message>
    <message>
        <source>No reader for archive files</source>
        <translation>Нет средства чтения файлов архива</translation>
    </message>
</context>
<context>
    <name>weather::weatherForecast</name>
    <message>
        <source>Show</source>
        <translation>Показать</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>Скрыть</translation>
    </message>
    <message>
        <source>Weather forecast</source>
        <translation>Прогноз погоды</translation>
    </message>
    <message>
        <source>Available weather forecast for &quot;%1&quot;</source>
        <translation>Доступен прогноз погоды для «%1»</translation>
    </message>
</context>
<context>
    <name>weatherForecastWindow</name>
    <message>
        <source>Mon</source>
        <translation>Пн</translation>
    </message>
    <message>
        <source>Tue</source>
        <translation>Вт</translation>
    </message>
    <message>
        <source>Wed</source>
        <translation>Ср</translation>
    </message>
    <message>
        <source>Thu</source>
        <translation>Чт</translation>
    </message>
    <message>
        <source>Fri</source>
        <translation>Пт</translation>
    </message>
    <message>
        <source>Sat</source>
        <translation>Сб</translation>
    </message>
    <message>
        <source>Sun</source>
        <translation>Вс</translation>
    </message>
    <message>
        <source>%1</source>
        <translation>%1</translation>
    </message>
    <message>
        <source>Feels like %1°C</source>
        <translation>Ощущается как %1°C</translation>
    </message>
    <message>
        <source>Humidity: %1%</source>
        <translation>Влажность: %1%</translation>
    </message>
    <message>
        <source>Pressure: %1hPa</source>
        <translation>Давление: %1гПа</translation>
    </message>
    <message>
        <source>Wind speed: %1m/s</source>
        <translation>Скорость ветра: %1м/с</translation>
    </message>
    <message>
        <source>Wind direction: %1°</source>
        <translation>Направление ветра: %1°</translation>
    </message>
    <message>
        <source>Cloud coverage: %1%</source>
        <translation>Облачность: %1%</translation>
    </message>
    <message>
        <source>%1°/%2°C</source>
        <translation>%1°/%2°C</translation>
    </message>
    <message>
        <source>%1% %2hPa</source>
        <translation>%1% %2гПа</translation>
    </message>
    <message>
        <source>%1m/s %2°</source>
        <translation>%1м/с %2°</translation>
    </message>
</context>
<context>
    <name>luascript::scriptExecContext</name>
    <message>
        <source>Empty script</source>
        <translation>Пустой скрипт</translation>
    </message>
    <message>
        <source>Script pre-init error</source>
        <translation>Ошибка предварительной инициализации скрипта</translation>
    </message>
    <message>
        <source>Script load error</source>
        <translation>Ошибка загрузки скрипта</translation>
    </message>
</context>
<context>
    <name>widgetConfiguratorPage</name>
    <message>
        <source>(not chosen)</source>
        <translation>(не выбрано)</translation>
    </message>
    <message>
        <source>Select Directory</source>
        <translation>Выбор папки</translation>
    </message>
    <message>
        <source>Need to restart</source>
        <translation>Требуется перезапуск</translation>
    </message>
    <message>
        <source>you must to restart software to apply changes of parameter %1</source>
        <translation>Для применения изменений параметра %1 необходимо перезапустить программу</translation>
    </message>
</context>
<context>
    <name>formatEditorWindow</name>
    <message>
        <source>Format string editor</source>
        <translation>Редактор строки формата</translation>
    </message>
    <message>
        <source>Formats:</source>
        <translation>Форматы:</translation>
    </message>
    <message>
        <source>Description:</source>
        <translation>Описание:</translation>
    </message>
    <message>
        <source>Parameters list:</source>
        <translation>Список параметров:</translation>
    </message>
    <message>
        <source>Format text:</source>
        <translation>Текст формата:</translation>
    </message>
    <message>
        <source>Target meteosession:</source>
        <translation>Целевой метеосеанс:</translation>
    </message>
    <message>
        <source>Result example:</source>
        <translation>Пример результата:</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
</context>
<context>
    <name>kvOptions::tableDescriptorHandlerStd</name>
    <message>
        <source>Add new</source>
        <translation>Добавить</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Изменить</translation>
    </message>
    <message>
        <source>Move up</source>
        <translation>Вверх</translation>
    </message>
    <message>
        <source>Move down</source>
        <translation>Вниз</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Удалить</translation>
    </message>
</context>
<context>
    <name>reports::reportContext</name>
    <message>
        <source>Reporting task: </source>
        <translation>Задача отчёта: </translation>
    </message>
    <message>
        <source>Executing report</source>
        <translation>Выполнение отчёта</translation>
    </message>
    <message>
        <source>Locked by report</source>
        <translation>Заблокировано отчётом</translation>
    </message>
    <message>
        <source>Error executing report: %1</source>
        <translation>Ошибка выполнения отчёта: %1</translation>
    </message>
    <message>
        <source>Success</source>
        <translation>Успешно</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Повторить</translation>
    </message>
</context>
<context>
    <name>reports::reportsController</name>
    <message>
        <source>Report controller worker</source>
        <translation>Обработчик контроллера отчётов</translation>
    </message>
    <message>
        <source>Sequence uid</source>
        <translation>Идентификатор последовательности</translation>
    </message>
    <message>
        <source>Sequence name</source>
        <translation>Название последовательности</translation>
    </message>
    <message>
        <source>Error executing report: %1</source>
        <translation>Ошибка выполнения отчёта: %1</translation>
    </message>
    <message>
        <source>Report sequences</source>
        <translation>Последовательности отчётов</translation>
    </message>
    <message>
        <source>Reports</source>
        <translation>Отчёты</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Отправить</translation>
    </message>
    <message>
        <source>Unanswered Retry question counts as Cancel after</source>
        <translation>Вопрос о повторе без ответа считается отменой через</translation>
    </message>
    <message>
        <source>s</source>
        <translation>с</translation>
    </message>
    <message>
        <source>&lt;report&gt;</source>
        <translation>&lt;отчёт&gt;</translation>
    </message>
</context>
<context>
    <name>reports::targetPath</name>
    <message>
        <source>Path is not set</source>
        <translation>Путь не задан</translation>
    </message>
    <message>
        <source>Invalid path</source>
        <translation>Неверный путь</translation>
    </message>
    <message>
        <source>Can not create file</source>
        <translation>Невозможно создать файл</translation>
    </message>
    <message>
        <source>Error save file</source>
        <translation>Ошибка сохранения файла</translation>
    </message>
    <message>
        <source>folder: %1</source>
        <translation>папка: %1</translation>
    </message>
    <message>
        <source>file: %1</source>
        <translation>файл: %1</translation>
    </message>
</context>
<context>
    <name>reports::targetEMail</name>
    <message>
        <source>E-Mail component not found</source>
        <translation>Компонент электронной почты не найден</translation>
    </message>
    <message>
        <source>E-Mail sender stopped</source>
        <translation>Отправитель электронной почты остановлен</translation>
    </message>
    <message>
        <source>Not received by %1: %2</source>
        <translation>Не получили %1: %2</translation>
    </message>
</context>
<context>
    <name>reports::stepAddData</name>
    <message>
        <source>Data format not correctly specified</source>
        <translation>Формат данных задан неверно</translation>
    </message>
    <message>
        <source>Failed to create data format</source>
        <translation>Не удалось создать данные в формате</translation>
    </message>
    <message>
        <source>Failed to add data to target</source>
        <translation>Не удалось передать данные получателю</translation>
    </message>
    <message>
        <source>Basic</source>
        <translation>Основные</translation>
    </message>
    <message>
        <source>Data encoding</source>
        <translation>Кодировка данных</translation>
    </message>
    <message>
        <source>Edit...</source>
        <translation>Изменить...</translation>
    </message>
    <message>
        <source>File format</source>
        <translation>Формат файла</translation>
    </message>
    <message>
        <source>Filename mask</source>
        <translation>Шаблон имени файла</translation>
    </message>
    <message>
        <source>Format configuration</source>
        <translation>Конфигурация формата</translation>
    </message>
</context>
<context>
    <name>comps::luascriptFileFormatComp</name>
    <message>
        <source>Lua scripted file format</source>
        <translation>Файловый формат на скриптах Lua</translation>
    </message>
    <message>
        <source>Format export script</source>
        <translation>Скрипт экспорта формата</translation>
    </message>
    <message>
        <source>Format import script</source>
        <translation>Скрипт импорта формата</translation>
    </message>
    <message>
        <source>Export script set aside</source>
        <translation>Скрипт экспорта отложен</translation>
    </message>
    <message>
        <source>Import script set aside</source>
        <translation>Скрипт импорта отложен</translation>
    </message>
    <message>
        <source>Format name</source>
        <translation>Название формата</translation>
    </message>
    <message>
        <source>File extension</source>
        <translation>Расширение файла</translation>
    </message>
    <message>
        <source>Exportable format</source>
        <translation>Формат для экспорта</translation>
    </message>
    <message>
        <source>Importable format</source>
        <translation>Формат для импорта</translation>
    </message>
    <message>
        <source>Binary format</source>
        <translation>Двоичный формат</translation>
    </message>
    <message>
        <source>Edit...</source>
        <translation>Изменить...</translation>
    </message>
    <message>
        <source>Format</source>
        <translation>Формат</translation>
    </message>
    <message>
        <source>Script</source>
        <translation>Скрипт</translation>
    </message>
</context>
<context>
    <name>optionsDescriptorsSetEditDialog</name>
    <message>
        <source>Configuration</source>
        <translation>Конфигурация</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Далее</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
</context>
<context>
    <name>archTableFileEntryEditor</name>
    <message>
        <source>Add new archive entry</source>
        <translation>Новая запись архива</translation>
    </message>
    <message>
        <source>Edit archive file entry</source>
        <translation>Изменение записи архива</translation>
    </message>
    <message>
        <source>Filename template</source>
        <translation>Шаблон имени файла</translation>
    </message>
    <message>
        <source>Edit...</source>
        <translation>Изменить...</translation>
    </message>
    <message>
        <source>Format</source>
        <translation>Формат</translation>
    </message>
    <message>
        <source>Configuration</source>
        <translation>Конфигурация</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
</context>
<context>
    <name>objectDescriptionEditor</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Type a description.</source>
        <translation>Введите описание.</translation>
    </message>
</context>
<context>
    <name>componentDescriptionEditor</name>
    <message>
        <source>Add new component</source>
        <translation>Новый компонент</translation>
    </message>
    <message>
        <source>Component type</source>
        <translation>Тип компонента</translation>
    </message>
    <message>
        <source>Component description:</source>
        <translation>Описание компонента:</translation>
    </message>
</context>
<context>
    <name>userListEditorDialog</name>
    <message>
        <source>Can not access user list!</source>
        <translation>Нет доступа к списку пользователей!</translation>
    </message>
    <message>
        <source>Users list editor</source>
        <translation>Редактор списка пользователей</translation>
    </message>
    <message>
        <source>New user</source>
        <translation>Новый пользователь</translation>
    </message>
    <message>
        <source>Edit user</source>
        <translation>Изменить пользователя</translation>
    </message>
    <message>
        <source>Delete user</source>
        <translation>Удалить пользователя</translation>
    </message>
    <message>
        <source>User</source>
        <translation>Пользователь</translation>
    </message>
    <message>
        <source>Enabled</source>
        <translation>Активен</translation>
    </message>
    <message>
        <source>Flags</source>
        <translation>Права</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Administrator</source>
        <translation>Администратор</translation>
    </message>
    <message>
        <source>User admin</source>
        <translation>Администратор пользователей</translation>
    </message>
    <message>
        <source>Show in list</source>
        <translation>В списке входа</translation>
    </message>
    <message>
        <source>Disabled</source>
        <translation>Отключён</translation>
    </message>
    <message>
        <source>Administrator password is empty!</source>
        <translation>Пароль администратора пуст!</translation>
    </message>
    <message>
        <source>Can not save user list: </source>
        <translation>Не удалось сохранить список пользователей: </translation>
    </message>
</context>
<context>
    <name>userEditorDialog</name>
    <message>
        <source>Active user</source>
        <translation>Активный пользователь</translation>
    </message>
    <message>
        <source>User name</source>
        <translation>Имя пользователя</translation>
    </message>
    <message>
        <source>Operator id</source>
        <translation>Код оператора</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Пароль</translation>
    </message>
    <message>
        <source>Password confirm</source>
        <translation>Подтверждение пароля</translation>
    </message>
    <message>
        <source>User editor rights</source>
        <translation>Право редактировать пользователей</translation>
    </message>
    <message>
        <source>Show in logon list</source>
        <translation>Показывать в списке входа</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Add user</source>
        <translation>Новый пользователь</translation>
    </message>
    <message>
        <source>Edit user: %1</source>
        <translation>Пользователь: %1</translation>
    </message>
    <message>
        <source>Entered passwords do not match!</source>
        <translation>Введённые пароли не совпадают!</translation>
    </message>
    <message>
        <source>Username too short!</source>
        <translation>Слишком короткое имя пользователя!</translation>
    </message>
    <message>
        <source>Administrator password is empty!</source>
        <translation>Пароль администратора пуст!</translation>
    </message>
</context>
<context>
    <name>guiLoginDialog</name>
    <message>
        <source>Login</source>
        <translation>Вход</translation>
    </message>
    <message>
        <source>Login:</source>
        <translation>Пользователь:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Пароль:</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Logon failure</source>
        <translation>Ошибка входа</translation>
    </message>
    <message>
        <source>Logon</source>
        <translation>Вход в систему</translation>
    </message>
</context>
<context>
    <name>cloudinessCodeEditor</name>
    <message>
        <source>Clouds count</source>
        <translation>Количество облаков</translation>
    </message>
    <message>
        <source>No clouds</source>
        <translation>Облаков нет</translation>
    </message>
    <message>
        <source>1 or less, but not 0</source>
        <translation>1 и менее, но не 0</translation>
    </message>
    <message>
        <source>2-3</source>
        <translation>2-3</translation>
    </message>
    <message>
        <source>4</source>
        <translation>4</translation>
    </message>
    <message>
        <source>5</source>
        <translation>5</translation>
    </message>
    <message>
        <source>6</source>
        <translation>6</translation>
    </message>
    <message>
        <source>7-8</source>
        <translation>7-8</translation>
    </message>
    <message>
        <source>9 or more, but with gaps</source>
        <translation>9 и более, но с просветами</translation>
    </message>
    <message>
        <source>10 (without gaps)</source>
        <translation>10 (без просветов)</translation>
    </message>
    <message>
        <source>Unable to estimate the number of clouds</source>
        <translation>Количество облаков оценить невозможно</translation>
    </message>
    <message>
        <source>Low tier</source>
        <translation>Нижний ярус</translation>
    </message>
    <message>
        <source>No CL clouds</source>
        <translation>Облаков CL нет</translation>
    </message>
    <message>
        <source>(Cu hum) and (Cu fr)</source>
        <translation>(Cu hum) и (Cu fr)</translation>
    </message>
    <message>
        <source>(Cu cong) or (Cu med) with Cu hum or Sc</source>
        <translation>(Cu cong) или (Cu med) с Cu hum или Sc</translation>
    </message>
    <message>
        <source>(Cb calv)</source>
        <translation>(Cb calv)</translation>
    </message>
    <message>
        <source>(Sc cuf) from (Cu, Cb) at day (Sc diur) or (Sc vesp) at night</source>
        <translation>(Sc cuf) из (Cu, Cb) днём (Sc diur) или (Sc vesp) вечером</translation>
    </message>
    <message>
        <source>Sc cast, Sc mam, Sc trans, Sc op, Sc lent</source>
        <translation>Sc cast, Sc mam, Sc trans, Sc op, Sc lent</translation>
    </message>
    <message>
        <source>(St neb), (St und)</source>
        <translation>(St neb), (St und)</translation>
    </message>
    <message>
        <source>Frnb (As, Ns, Cb, Sc op)</source>
        <translation>Frnb (As, Ns, Cb, Sc op)</translation>
    </message>
    <message>
        <source>(Cu) and (Sc), but not Sc diur and Sc vesp </source>
        <translation>(Cu) и (Sc), но не Sc diur и Sc vesp </translation>
    </message>
    <message>
        <source>(Cb cap), frequently (Cb inc) or flat (Cb hum)</source>
        <translation>(Cb cap), часто (Cb inc) или плоские (Cb hum)</translation>
    </message>
    <message>
        <source>CL not visible because darkness, fog or e.t.c.</source>
        <translation>Облака CL не видны из-за темноты, тумана и т. п.</translation>
    </message>
    <message>
        <source>Clouds height</source>
        <translation>Высота облаков</translation>
    </message>
    <message>
        <source>0-50</source>
        <translation>0-50</translation>
    </message>
    <message>
        <source>50-100</source>
        <translation>50-100</translation>
    </message>
    <message>
        <source>100-200</source>
        <translation>100-200</translation>
    </message>
    <message>
        <source>200-300</source>
        <translation>200-300</translation>
    </message>
    <message>
        <source>300-600</source>
        <translation>300-600</translation>
    </message>
    <message>
        <source>600-1000</source>
        <translation>600-1000</translation>
    </message>
    <message>
        <source>1000-1500</source>
        <translation>1000-1500</translation>
    </message>
    <message>
        <source>1500-2000</source>
        <translation>1500-2000</translation>
    </message>
    <message>
        <source>2000-2500</source>
        <translation>2000-2500</translation>
    </message>
    <message>
        <source>2500 or more or no clouds</source>
        <translation>2500 и более или облаков нет</translation>
    </message>
    <message>
        <source>Unknown height or station is in clouds</source>
        <translation>Высота неизвестна или станция в облаках</translation>
    </message>
    <message>
        <source>Mid tier</source>
        <translation>Средний ярус</translation>
    </message>
    <message>
        <source>No Cm clouds</source>
        <translation>Облаков CM нет</translation>
    </message>
    <message>
        <source>(As trans)</source>
        <translation>(As trans)</translation>
    </message>
    <message>
        <source>(As op) or (As pr) or (Ns)</source>
        <translation>(As op), или (As pr), или (Ns)</translation>
    </message>
    <message>
        <source>(Ac trans)</source>
        <translation>(Ac trans)</translation>
    </message>
    <message>
        <source>(Ac lent) or (Ac inh)</source>
        <translation>(Ac lent) или (Ac inh)</translation>
    </message>
    <message>
        <source>(Ac und) with (Ac trans)</source>
        <translation>(Ac und) с (Ac trans)</translation>
    </message>
    <message>
        <source>(Ac cug) with (Ac vir)</source>
        <translation>(Ac cug) с (Ac vir)</translation>
    </message>
    <message>
        <source>(Ac) with (As) or (Ns)</source>
        <translation>(Ac) с (As) или (Ns)</translation>
    </message>
    <message>
        <source>(Ac cuf) or (Ac floc) or (Ac cast)</source>
        <translation>(Ac cuf), или (Ac floc), или (Ac cast)</translation>
    </message>
    <message>
        <source>(Ac) on chaotic sky</source>
        <translation>(Ac) при хаотическом небе</translation>
    </message>
    <message>
        <source>Cm clouds are not visible due to a continuous layer of lower clouds or due to darkness, fog and other phenomena.</source>
        <translation>Облака CM не видны из-за сплошного слоя нижних облаков, темноты, тумана и других явлений.</translation>
    </message>
    <message>
        <source>High tier</source>
        <translation>Верхний ярус</translation>
    </message>
    <message>
        <source>No Ch clouds</source>
        <translation>Облаков CH нет</translation>
    </message>
    <message>
        <source>(Ci fib), (Ci unc, Ci vert, Ci int)</source>
        <translation>(Ci fib), (Ci unc, Ci vert, Ci int)</translation>
    </message>
    <message>
        <source>(Ci sp), (Ci floc)</source>
        <translation>(Ci sp), (Ci floc)</translation>
    </message>
    <message>
        <source>(Sp), (Ci ing)</source>
        <translation>(Sp), (Ci ing)</translation>
    </message>
    <message>
        <source>(Ci fib), (Ci unc), (Ci vert), (Ci int)</source>
        <translation>(Ci fib), (Ci unc), (Ci vert), (Ci int)</translation>
    </message>
    <message>
        <source>(Cs), (Cs fib), (Cs neb) height &lt; 45 deg</source>
        <translation>(Cs), (Cs fib), (Cs neb) высотой &lt; 45°</translation>
    </message>
    <message>
        <source>(Cs), (Cs fib), (Cs neb) height &gt; 45 deg</source>
        <translation>(Cs), (Cs fib), (Cs neb) высотой &gt; 45°</translation>
    </message>
    <message>
        <source>(Cs) with elements (Cs fib, Cs neb)</source>
        <translation>(Cs) с элементами (Cs fib, Cs neb)</translation>
    </message>
    <message>
        <source>(Cs) less than 10 points</source>
        <translation>(Cs) менее 10 баллов</translation>
    </message>
    <message>
        <source>(Cs), (Cc und), (Cc cuf), with elements of (Cc lent, Cc floc)</source>
        <translation>(Cs), (Cc und), (Cc cuf) с элементами (Cc lent, Cc floc)</translation>
    </message>
    <message>
        <source>Not seen Ch clouds</source>
        <translation>Облака CH не видны</translation>
    </message>
    <message>
        <source>Cloudiness code editor</source>
        <translation>Редактор кода облачности</translation>
    </message>
    <message>
        <source>Code:</source>
        <translation>Код:</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>emailRecipientEditor</name>
    <message>
        <source>Add e-mail recipient</source>
        <translation>Новый получатель</translation>
    </message>
    <message>
        <source>Edit e-mail recipient</source>
        <translation>Изменение получателя</translation>
    </message>
    <message>
        <source>Recipient name:</source>
        <translation>Имя получателя:</translation>
    </message>
    <message>
        <source>Recipient e-mail:</source>
        <translation>Адрес получателя:</translation>
    </message>
    <message>
        <source>Hidden recipient</source>
        <translation>Скрытый получатель</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Invalid recipient e-mail</source>
        <translation>Неверный адрес получателя</translation>
    </message>
    <message>
        <source>Type the address alone, such as name@example.org, or with its name, such as Name &lt;name@example.org&gt;.</source>
        <translation>Введите один адрес, например name@example.org, или адрес с именем, например Имя &lt;name@example.org&gt;.</translation>
    </message>
    <message>
        <source>Type the recipient&apos;s e-mail address.</source>
        <translation>Введите адрес электронной почты получателя.</translation>
    </message>
    <message>
        <source>The entry holds more than one address. Each becomes a recipient of its own:</source>
        <translation>В записи больше одного адреса. Каждый станет отдельным получателем:</translation>
    </message>
    <message>
        <source>Several recipients</source>
        <translation>Несколько получателей</translation>
    </message>
</context>
<context>
    <name>availableTunersListWindow</name>
    <message>
        <source>Empty tuner!</source>
        <translation>Тюнер не задан!</translation>
    </message>
    <message>
        <source>Pairing with tuner</source>
        <translation>Сопряжение с тюнером</translation>
    </message>
    <message>
        <source>Hardware selector</source>
        <translation>Выбор оборудования</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>Выбрать</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>  Address: %1 %2</source>
        <translation>  Адрес: %1 %2</translation>
    </message>
    <message>
        <source>Serial:%1%2</source>
        <translation>Серийный номер:%1%2</translation>
    </message>
    <message>
        <source>UID:%1</source>
        <translation>UID:%1</translation>
    </message>
    <message>
        <source>  Manufactured: %1</source>
        <translation>  Изготовлен: %1</translation>
    </message>
</context>
<context>
    <name>stepDescriptionEditor</name>
    <message>
        <source>Adding new step</source>
        <translation>Новый шаг</translation>
    </message>
    <message>
        <source>Step type</source>
        <translation>Тип шага</translation>
    </message>
    <message>
        <source>Step description:</source>
        <translation>Описание шага:</translation>
    </message>
</context>
<context>
    <name>triggerDescriptionEditor</name>
    <message>
        <source>Adding new trigger</source>
        <translation>Новый триггер</translation>
    </message>
    <message>
        <source>Trigger type</source>
        <translation>Тип триггера</translation>
    </message>
    <message>
        <source>Trigger description:</source>
        <translation>Описание триггера:</translation>
    </message>
</context>
<context>
    <name>luaHelpDialog</name>
    <message>
        <source>Lua integrated objects description</source>
        <translation>Встроенное описание объектов встроенного скрипт-движка</translation>
    </message>
    <message>
        <source>Modules list</source>
        <translation>Список модулей</translation>
    </message>
    <message>
        <source>Objects list</source>
        <translation>Список объектов</translation>
    </message>
    <message>
        <source>Help information</source>
        <translation>Справочная информация</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Назад</translation>
    </message>
    <message>
        <source>Forward</source>
        <translation>Вперед</translation>
    </message>
    <message>
        <source>Search:</source>
        <translation>Поиск:</translation>
    </message>
    <message>
        <source>&lt;All locations&gt;</source>
        <translation>&lt;Все расположения&gt;</translation>
    </message>
    <message>
        <source>&lt;Global context&gt;</source>
        <translation>&lt;Глобальный контекст&gt;</translation>
    </message>
    <message>
        <source>&amp;lt;No module&amp;gt;</source>
        <translation>&amp;lt;нет модуля&amp;gt;</translation>
    </message>
    <message>
        <source>&amp;lt;no class&amp;gt;</source>
        <translation>&amp;lt;нет класса&amp;gt;</translation>
    </message>
    <message>
        <source>Constant</source>
        <translation>Константа</translation>
    </message>
    <message>
        <source>Method</source>
        <translation>Метод</translation>
    </message>
    <message>
        <source>Property</source>
        <translation>Свойство/переменная</translation>
    </message>
    <message>
        <source>Indexer</source>
        <translation>Индексатор</translation>
    </message>
    <message>
        <source>&lt;h1&gt;Modules&lt;/h1&gt;</source>
        <translation>&lt;h1&gt;Модули&lt;/h1&gt;</translation>
    </message>
    <message>
        <source>&lt;h1&gt;Classes&lt;/h1&gt;</source>
        <translation>&lt;h1&gt;Классы&lt;/h1&gt;</translation>
    </message>
    <message>
        <source>&lt;h1&gt;Not class-linked objects&lt;/h1&gt;</source>
        <translation>&lt;h1&gt;Объекты вне классов&lt;/h1&gt;</translation>
    </message>
    <message>
        <source>&lt;h1&gt;Object groups&lt;/h1&gt;</source>
        <translation>&lt;h1&gt;Группы объектов&lt;/h1&gt;</translation>
    </message>
    <message>
        <source>&lt;h1&gt;%1 module&lt;/h1&gt;</source>
        <translation>&lt;h1&gt;Модуль %1&lt;/h1&gt;</translation>
    </message>
    <message>
        <source>&lt;b&gt;&lt;u&gt;Module description&lt;/u&gt;&lt;/b&gt;&lt;br&gt;</source>
        <translation>&lt;b&gt;&lt;u&gt;Описание модуля&lt;/u&gt;&lt;/b&gt;&lt;br&gt;</translation>
    </message>
    <message>
        <source>&lt;table cellspacing=&quot;4&quot;&gt;&lt;tr&gt;&lt;td colspan=&quot;2&quot;&gt;&lt;b&gt;&lt;u&gt;Classes&lt;/u&gt;&lt;/b&gt;&lt;/td&gt;&lt;/tr&gt;</source>
        <translation>&lt;table cellspacing=&quot;4&quot;&gt;&lt;tr&gt;&lt;td colspan=&quot;2&quot;&gt;&lt;b&gt;&lt;u&gt;Классы&lt;/u&gt;&lt;/b&gt;&lt;/td&gt;&lt;/tr&gt;</translation>
    </message>
    <message>
        <source>&lt;table cellspacing=&quot;4&quot;&gt;&lt;tr&gt;&lt;td colspan=&quot;3&quot;&gt;&lt;b&gt;&lt;u&gt;Methods&lt;/u&gt;&lt;/b&gt;&lt;/td&gt;&lt;/tr&gt;</source>
        <translation>&lt;table cellspacing=&quot;4&quot;&gt;&lt;tr&gt;&lt;td colspan=&quot;3&quot;&gt;&lt;b&gt;&lt;u&gt;Методы&lt;/u&gt;&lt;/b&gt;&lt;/td&gt;&lt;/tr&gt;</translation>
    </message>
    <message>
        <source>&lt;table cellspacing=&quot;4&quot;&gt;&lt;tr&gt;&lt;td colspan=&quot;3&quot;&gt;&lt;b&gt;&lt;u&gt;Variables&lt;/u&gt;&lt;/b&gt;&lt;/td&gt;&lt;/tr&gt;</source>
        <translation>&lt;table cellspacing=&quot;4&quot;&gt;&lt;tr&gt;&lt;td colspan=&quot;3&quot;&gt;&lt;b&gt;&lt;u&gt;Переменные&lt;/u&gt;&lt;/b&gt;&lt;/td&gt;&lt;/tr&gt;</translation>
    </message>
    <message>
        <source>&lt;table cellspacing=&quot;4&quot;&gt;&lt;tr&gt;&lt;td colspan=&quot;3&quot;&gt;&lt;b&gt;&lt;u&gt;Constants&lt;/u&gt;&lt;/b&gt;&lt;/td&gt;&lt;/tr&gt;</source>
        <translation>&lt;table cellspacing=&quot;4&quot;&gt;&lt;tr&gt;&lt;td colspan=&quot;3&quot;&gt;&lt;b&gt;&lt;u&gt;Константы&lt;/u&gt;&lt;/b&gt;&lt;/td&gt;&lt;/tr&gt;</translation>
    </message>
    <message>
        <source>&lt;tr&gt;&lt;td colspan=&quot;3&quot;&gt;&lt;i&gt;Const group %1&lt;/i&gt;&lt;/td&gt;&lt;/tr&gt;</source>
        <translation>&lt;tr&gt;&lt;td colspan=&quot;3&quot;&gt;&lt;i&gt;Группа констант %1&lt;/i&gt;&lt;/td&gt;&lt;/tr&gt;</translation>
    </message>
    <message>
        <source>&lt;h1&gt;%1 class&lt;/h1&gt;</source>
        <translation>&lt;h1&gt;Класс %1&lt;/h1&gt;</translation>
    </message>
    <message>
        <source>&lt;h2&gt;Class Description&lt;/h2&gt;</source>
        <translation>&lt;h2&gt;Описание класса&lt;/h2&gt;</translation>
    </message>
    <message>
        <source>&lt;h2&gt;Class members&lt;/h2&gt;</source>
        <translation>&lt;h2&gt;Члены класса&lt;/h2&gt;</translation>
    </message>
    <message>
        <source>&lt;b&gt;&lt;u&gt;Methods&lt;/u&gt;&lt;/b&gt;</source>
        <translation>&lt;b&gt;&lt;u&gt;Методы&lt;/u&gt;&lt;/b&gt;</translation>
    </message>
    <message>
        <source>&lt;b&gt;&lt;u&gt;Constants&lt;/u&gt;&lt;/b&gt;</source>
        <translation>&lt;b&gt;&lt;u&gt;Константы&lt;/u&gt;&lt;/b&gt;</translation>
    </message>
    <message>
        <source>&lt;b&gt;&lt;u&gt;Properties&lt;/u&gt;&lt;/b&gt;</source>
        <translation>&lt;b&gt;&lt;u&gt;Свойства&lt;/u&gt;&lt;/b&gt;</translation>
    </message>
    <message>
        <source>&lt;b&gt;&lt;u&gt;Index-access&lt;/u&gt;&lt;/b&gt;</source>
        <translation>&lt;b&gt;&lt;u&gt;Доступ по индексу&lt;/u&gt;&lt;/b&gt;</translation>
    </message>
    <message>
        <source>&lt;h1&gt;Const group %1&lt;/h1&gt;</source>
        <translation>&lt;h1&gt;Группа констант %1&lt;/h1&gt;</translation>
    </message>
    <message>
        <source>&lt;b&gt;Group description&lt;/b&gt;&lt;br&gt;%1&lt;br&gt;</source>
        <translation>&lt;b&gt;Описание группы&lt;/b&gt;&lt;br&gt;%1&lt;br&gt;</translation>
    </message>
    <message>
        <source>&lt;br&gt;&lt;b&gt;Group elements&lt;/b&gt;&lt;table cellspacing=&quot;4&quot;&gt;</source>
        <translation>&lt;br&gt;&lt;b&gt;Элементы группы&lt;/b&gt;&lt;table cellspacing=&quot;4&quot;&gt;</translation>
    </message>
    <message>
        <source>&lt;/table cellspacing=&quot;4&quot;&gt;&lt;br&gt;&lt;br&gt;&lt;b&gt;References to const group&lt;/b&gt;&lt;br&gt;</source>
        <translation>&lt;/table cellspacing=&quot;4&quot;&gt;&lt;br&gt;&lt;br&gt;&lt;b&gt;Ссылки на группу констант&lt;/b&gt;&lt;br&gt;</translation>
    </message>
    <message>
        <source>Method %1, arg %2&lt;br&gt;</source>
        <translation>Метод %1, аргумент %2&lt;br&gt;</translation>
    </message>
    <message>
        <source>Property %1%2</source>
        <translation>Свойство %1%2</translation>
    </message>
    <message>
        <source>&lt;h1&gt;%1%2 method&lt;/h1&gt;</source>
        <translation>&lt;h1&gt;Метод %1%2&lt;/h1&gt;</translation>
    </message>
    <message>
        <source>&lt;h2&gt;Method definition&lt;/h2&gt;</source>
        <translation>&lt;h2&gt;Определение метода&lt;/h2&gt;</translation>
    </message>
    <message>
        <source>Module: %1&lt;br&gt;</source>
        <translation>Модуль: %1&lt;br&gt;</translation>
    </message>
    <message>
        <source>Class: %1&lt;br&gt;</source>
        <translation>Класс: %1&lt;br&gt;</translation>
    </message>
    <message>
        <source>&lt;h2&gt;Description&lt;/h2&gt;</source>
        <translation>&lt;h2&gt;Описание&lt;/h2&gt;</translation>
    </message>
    <message>
        <source>&lt;h2&gt;Arguments&lt;/h2&gt;</source>
        <translation>&lt;h2&gt;Аргументы&lt;/h2&gt;</translation>
    </message>
    <message>
        <source>&lt;tr&gt;&lt;td width=&quot;15%&quot;&gt;&lt;b&gt;Argument type&lt;b&gt;&lt;/td&gt;</source>
        <translation>&lt;tr&gt;&lt;td width=&quot;15%&quot;&gt;&lt;b&gt;Тип аргумента&lt;b&gt;&lt;/td&gt;</translation>
    </message>
    <message>
        <source>&lt;td width=&quot;15%&quot;&gt;Argument name&lt;/td&gt;</source>
        <translation>&lt;td width=&quot;15%&quot;&gt;Имя аргумента&lt;/td&gt;</translation>
    </message>
    <message>
        <source>&lt;td width=&quot;70%&quot;&gt;Argument description&lt;/td&gt;</source>
        <translation>&lt;td width=&quot;70%&quot;&gt;Описание аргумента&lt;/td&gt;</translation>
    </message>
    <message>
        <source>&lt;h2&gt;Return value&lt;/h2&gt; &lt;b&gt;%1&lt;/b&gt; %2</source>
        <translation>&lt;h2&gt;Возвращаемое значение&lt;/h2&gt; &lt;b&gt;%1&lt;/b&gt; %2</translation>
    </message>
    <message>
        <source>&lt;h1&gt;%1%2 const&lt;/h1&gt;</source>
        <translation>&lt;h1&gt;Константа %1%2&lt;/h1&gt;</translation>
    </message>
    <message>
        <source>&lt;h2&gt;Other group elements&lt;/h2&gt;</source>
        <translation>&lt;h2&gt;Другие элементы группы&lt;/h2&gt;</translation>
    </message>
    <message>
        <source>&lt;h2&gt;References to const group&lt;/h2&gt;</source>
        <translation>&lt;h2&gt;Ссылки на группу констант&lt;/h2&gt;</translation>
    </message>
    <message>
        <source>%1, arg %2&lt;br&gt;</source>
        <translation>%1, аргумент %2&lt;br&gt;</translation>
    </message>
    <message>
        <source>&lt;h1&gt;%1%2 property&lt;/h1&gt;</source>
        <translation>&lt;h1&gt;Свойство %1%2&lt;/h1&gt;</translation>
    </message>
    <message>
        <source>Type: %1. %2&lt;br&gt;&lt;br&gt;</source>
        <translation>Тип: %1. %2&lt;br&gt;&lt;br&gt;</translation>
    </message>
    <message>
        <source>Reference to const group %1</source>
        <translation>Связанная группа констант: %1</translation>
    </message>
    <message>
        <source>&lt;table cellspacing=&quot;4&quot;&gt;&lt;tr&gt;&lt;td&gt;Type&lt;/td&gt;&lt;td&gt;Object&lt;/td&gt;&lt;td&gt;Found ref text&lt;/td&gt;&lt;/tr&gt;</source>
        <translation>&lt;table cellspacing=&quot;4&quot;&gt;&lt;tr&gt;&lt;td&gt;Тип&lt;/td&gt;&lt;td&gt;Объект&lt;/td&gt;&lt;td&gt;Фрагмент найденого текста&lt;/td&gt;&lt;/tr&gt;</translation>
    </message>
    <message>
        <source>&lt;tr&gt;&lt;td&gt;Module&lt;/td&gt;&lt;td&gt;%1&lt;/td&gt;&lt;td&gt;%2&lt;/td&gt;&lt;/tr&gt;</source>
        <translation>&lt;tr&gt;&lt;td&gt;Модуль&lt;/td&gt;&lt;td&gt;%1&lt;/td&gt;&lt;td&gt;%2&lt;/td&gt;&lt;/tr&gt;</translation>
    </message>
    <message>
        <source>&lt;tr&gt;&lt;td&gt;Class&lt;/td&gt;&lt;td&gt;%1&lt;/td&gt;&lt;td&gt;%2&lt;/td&gt;&lt;/tr&gt;</source>
        <translation>&lt;tr&gt;&lt;td&gt;Класс&lt;/td&gt;&lt;td&gt;%1&lt;/td&gt;&lt;td&gt;%2&lt;/td&gt;&lt;/tr&gt;</translation>
    </message>
    <message>
        <source>No entities found: %1</source>
        <translation>Ничего не найдено: %1</translation>
    </message>
    <message>
        <source>&lt;no-class&gt;</source>
        <translation>&lt;без класса&gt;</translation>
    </message>
    <message>
        <source>&lt;tr&gt;&lt;td&gt;&lt;b&gt;%1&lt;/b&gt;&amp;nbsp;&lt;/td&gt;&lt;td&gt;%2&lt;/td&gt;&lt;/tr&gt;</source>
        <translation>&lt;tr&gt;&lt;td&gt;&lt;b&gt;%1&lt;/b&gt;&amp;nbsp;&lt;/td&gt;&lt;td&gt;%2&lt;/td&gt;&lt;/tr&gt;</translation>
    </message>
    <message>
        <source>&lt;tr&gt;&lt;td&gt;&lt;b&gt;%1&amp;nbsp;&lt;/td&gt;&lt;td&gt;&lt;i&gt;%2&lt;/i&gt;&lt;/b&gt;(%3)&amp;nbsp;&lt;/td&gt;&lt;td&gt;%4&lt;/td&gt;&lt;/tr&gt;</source>
        <translation>&lt;tr&gt;&lt;td&gt;&lt;b&gt;%1&amp;nbsp;&lt;/td&gt;&lt;td&gt;&lt;i&gt;%2&lt;/i&gt;&lt;/b&gt;(%3)&amp;nbsp;&lt;/td&gt;&lt;td&gt;%4&lt;/td&gt;&lt;/tr&gt;</translation>
    </message>
    <message>
        <source>&lt;tr&gt;&lt;td&gt;&lt;b&gt;%1&amp;nbsp;&lt;/td&gt;&lt;td&gt;%2&lt;/b&gt;&amp;nbsp;&lt;/td&gt;&lt;td&gt;%3&lt;/td&gt;&lt;/tr&gt;</source>
        <translation>&lt;tr&gt;&lt;td&gt;&lt;b&gt;%1&amp;nbsp;&lt;/td&gt;&lt;td&gt;%2&lt;/b&gt;&amp;nbsp;&lt;/td&gt;&lt;td&gt;%3&lt;/td&gt;&lt;/tr&gt;</translation>
    </message>
    <message>
        <source>&lt;tr&gt;&lt;td&gt;&lt;b&gt;%1&amp;nbsp;&lt;/td&gt;&lt;td&gt;&lt;i&gt;%2&lt;/i&gt;&lt;/b&gt; (%3)&lt;/td&gt;&lt;td&gt; %4&lt;/td&gt;&lt;/tr&gt;</source>
        <translation>&lt;tr&gt;&lt;td&gt;&lt;b&gt;%1&amp;nbsp;&lt;/td&gt;&lt;td&gt;&lt;i&gt;%2&lt;/i&gt;&lt;/b&gt; (%3)&lt;/td&gt;&lt;td&gt; %4&lt;/td&gt;&lt;/tr&gt;</translation>
    </message>
    <message>
        <source>&lt;tr&gt;&lt;td&gt;&lt;b&gt;const %1&amp;nbsp;&lt;/td&gt;&lt;td&gt;%2&lt;/b&gt;&amp;nbsp;&lt;/td&gt;&lt;td&gt;%3&lt;/td&gt;&lt;/tr&gt;</source>
        <translation>&lt;tr&gt;&lt;td&gt;&lt;b&gt;const %1&amp;nbsp;&lt;/td&gt;&lt;td&gt;%2&lt;/b&gt;&amp;nbsp;&lt;/td&gt;&lt;td&gt;%3&lt;/td&gt;&lt;/tr&gt;</translation>
    </message>
    <message>
        <source>&lt;tr&gt;&lt;td colspan=&quot;3&quot;&gt;&lt;b&gt;%1 %2[%3]&lt;/b&gt; %4&lt;br&gt;&lt;/td&gt;&lt;/tr&gt;</source>
        <translation>&lt;tr&gt;&lt;td colspan=&quot;3&quot;&gt;&lt;b&gt;%1 %2[%3]&lt;/b&gt; %4&lt;br&gt;&lt;/td&gt;&lt;/tr&gt;</translation>
    </message>
</context>
<context>
    <name>scriptLibDialog</name>
    <message>
        <source>Scripts library</source>
        <translation>Библиотека скриптов</translation>
    </message>
    <message>
        <source>Module id</source>
        <translation>Модуль</translation>
    </message>
    <message>
        <source>Script name</source>
        <translation>Название скрипта</translation>
    </message>
    <message>
        <source>Make new</source>
        <translation>Создать</translation>
    </message>
    <message>
        <source>Edit name</source>
        <translation>Изменить имя</translation>
    </message>
    <message>
        <source>Open selected</source>
        <translation>Открыть выбранный</translation>
    </message>
    <message>
        <source>Delete selected</source>
        <translation>Удалить выбранный</translation>
    </message>
</context>
<context>
    <name>scriptLibEntryEditDlg</name>
    <message>
        <source>Create library entry</source>
        <translation>Новая запись библиотеки</translation>
    </message>
    <message>
        <source>Edit library entry</source>
        <translation>Изменение записи библиотеки</translation>
    </message>
    <message>
        <source>Module name:</source>
        <translation>Имя модуля:</translation>
    </message>
    <message>
        <source>Readable name:</source>
        <translation>Название:</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>ScriptExamplesDialog</name>
    <message>
        <source>Script examples</source>
        <translation>Примеры скриптов</translation>
    </message>
    <message>
        <source>Select script type</source>
        <translation>Тип скрипта</translation>
    </message>
    <message>
        <source>Select script</source>
        <translation>Скрипт</translation>
    </message>
    <message>
        <source>Script text</source>
        <translation>Текст скрипта</translation>
    </message>
    <message>
        <source>File format export</source>
        <translation>Экспорт в формат файла</translation>
    </message>
    <message>
        <source>File format import</source>
        <translation>Импорт из формата файла</translation>
    </message>
    <message>
        <source>&lt;unknown code&gt;</source>
        <translation>&lt;неизвестный код&gt;</translation>
    </message>
    <message>
        <source>Import text</source>
        <translation>Вставить текст</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
</context>
<context>
    <name>QLuaEditorDialog</name>
    <message>
        <source>Script editor</source>
        <translation>Редактор скриптов</translation>
    </message>
    <message>
        <source>Test run stuck in one call</source>
        <translation>Тестовый запуск застрял в одном вызове</translation>
    </message>
    <message>
        <source>The test run did not stop: it is inside one call that does not look at the stop (a library or system call). Only the end of the program ends it.

Restart the program now? What the next start needs is saved first, and the program starts again with its flight.</source>
        <translation>Тестовый запуск не остановился: он внутри одного вызова, который не проверяет остановку (вызов библиотеки или системы). Завершить его может только завершение программы.

Перезапустить программу сейчас? Сначала сохраняется всё нужное следующему запуску, и программа запускается снова со своим выпуском.</translation>
    </message>
    <message>
        <source>Script</source>
        <translation>Скрипт</translation>
    </message>
    <message>
        <source>Editor</source>
        <translation>Редактор</translation>
    </message>
    <message>
        <source>Debug</source>
        <translation>Отладка</translation>
    </message>
    <message>
        <source>Library</source>
        <translation>Библиотека</translation>
    </message>
    <message>
        <source>View</source>
        <translation>Вид</translation>
    </message>
    <message>
        <source>Script actions</source>
        <translation>Действия со скриптом</translation>
    </message>
    <message>
        <source>Text editor</source>
        <translation>Текстовый редактор</translation>
    </message>
    <message>
        <source>Test and debug</source>
        <translation>Тест и отладка</translation>
    </message>
    <message>
        <source>Library and help</source>
        <translation>Библиотека и справка</translation>
    </message>
    <message>
        <source>Save script</source>
        <translation>Сохранить скрипт</translation>
    </message>
    <message>
        <source>Load script</source>
        <translation>Загрузить скрипт</translation>
    </message>
    <message>
        <source>Export script</source>
        <translation>Экспорт скрипта</translation>
    </message>
    <message>
        <source>Import script</source>
        <translation>Импорт скрипта</translation>
    </message>
    <message>
        <source>Close script</source>
        <translation>Закрыть скрипт</translation>
    </message>
    <message>
        <source>Font size +</source>
        <translation>Размер шрифта +</translation>
    </message>
    <message>
        <source>Font size -</source>
        <translation>Размер шрифта -</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Копировать</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>Вставить</translation>
    </message>
    <message>
        <source>Check syntax</source>
        <translation>Проверить синтаксис</translation>
    </message>
    <message>
        <source>Run test</source>
        <translation>Запустить тест</translation>
    </message>
    <message>
        <source>Pause test</source>
        <translation>Приостановить тест</translation>
    </message>
    <message>
        <source>Do step</source>
        <translation>Шаг</translation>
    </message>
    <message>
        <source>Stop test</source>
        <translation>Остановить тест</translation>
    </message>
    <message>
        <source>Open script library</source>
        <translation>Открыть библиотеку скриптов</translation>
    </message>
    <message>
        <source>Script examples</source>
        <translation>Примеры скриптов</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Справка</translation>
    </message>
    <message>
        <source>Visibility change</source>
        <translation>Видимость</translation>
    </message>
    <message>
        <source>Toolbar: %1</source>
        <translation>Панель: %1</translation>
    </message>
    <message>
        <source>Meteosession:</source>
        <translation>Метеосессия:</translation>
    </message>
    <message>
        <source>Import file name:</source>
        <translation>Файл для импорта:</translation>
    </message>
    <message>
        <source>Test arguments</source>
        <translation>Параметры теста</translation>
    </message>
    <message>
        <source>Object</source>
        <translation>Объект</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Значение</translation>
    </message>
    <message>
        <source>Pause info</source>
        <translation>Состояние паузы</translation>
    </message>
    <message>
        <source>Test results</source>
        <translation>Результаты теста</translation>
    </message>
    <message>
        <source>Test messages</source>
        <translation>Сообщения теста</translation>
    </message>
    <message>
        <source>Close &quot;%1&quot;</source>
        <translation>Закрыть &quot;%1&quot;</translation>
    </message>
    <message>
        <source>Close current script</source>
        <translation>Закрыть текущий скрипт</translation>
    </message>
    <message>
        <source>Script editor: %1</source>
        <translation>Редактор скриптов: %1</translation>
    </message>
    <message>
        <source>Script source it not available anymore.</source>
        <translation>Исходный текст скрипта больше недоступен.</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>Can not save script!</source>
        <translation>Не удалось сохранить скрипт!</translation>
    </message>
    <message>
        <source>Script changed</source>
        <translation>Скрипт изменён</translation>
    </message>
    <message>
        <source>Script content changed: %1<byte value="xd"/>
Save changes?</source>
        <translation>Текст скрипта изменён: %1<byte value="xd"/>
Сохранить изменения?</translation>
    </message>
    <message>
        <source>File read error.</source>
        <translation>Ошибка чтения файла.</translation>
    </message>
    <message>
        <source>File create error.</source>
        <translation>Ошибка создания файла.</translation>
    </message>
    <message>
        <source>File write error: %1</source>
        <translation>Ошибка записи файла: %1</translation>
    </message>
    <message>
        <source>Import script from file</source>
        <translation>Импорт скрипта из файла</translation>
    </message>
    <message>
        <source>Export script to file</source>
        <translation>Экспорт скрипта в файл</translation>
    </message>
    <message>
        <source>Lua script (*.lua)</source>
        <translation>Скрипт Lua (*.lua)</translation>
    </message>
    <message>
        <source>Script editor opened. Click on this message for switch to it.</source>
        <translation>Открыт редактор скриптов. Щёлкните по сообщению, чтобы перейти к нему.</translation>
    </message>
</context>
<context>
    <name>archivePane</name>
    <message>
        <source>Archive</source>
        <translation>Архив</translation>
    </message>
</context>
<context>
    <name>bsStatusPane</name>
    <message>
        <source>BS status</source>
        <translation>Состояние БС</translation>
    </message>
</context>
<context>
    <name>flyPane</name>
    <message>
        <source>Fly</source>
        <translation>Полёт</translation>
    </message>
</context>
<context>
    <name>optionsPane</name>
    <message>
        <source>Options</source>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>Category tree</source>
        <translation>Дерево категорий</translation>
    </message>
    <message>
        <source>Options search:</source>
        <translation>Поиск настроек:</translation>
    </message>
    <message>
        <source>[X]</source>
        <translation>[X]</translation>
    </message>
    <message>
        <source>Options error</source>
        <translation>Ошибка настроек</translation>
    </message>
    <message>
        <source>Can not save options</source>
        <translation>Не удалось сохранить настройки</translation>
    </message>
</context>
<context>
    <name>preparingPane</name>
    <message>
        <source>Preparing</source>
        <translation>Подготовка</translation>
    </message>
</context>
<context>
    <name>sessionMenus</name>
    <message>
        <source>Shutdown tuner</source>
        <translation>Выключить приёмник</translation>
    </message>
    <message>
        <source>Power on tuner</source>
        <translation>Включить приёмник</translation>
    </message>
    <message>
        <source>Locator service window...</source>
        <translation>Сервисное окно локатора...</translation>
    </message>
    <message>
        <source>Reports</source>
        <translation>Отчёты</translation>
    </message>
    <message>
        <source>Export data</source>
        <translation>Экспорт данных</translation>
    </message>
    <message>
        <source>Put to archive</source>
        <translation>Поместить в архив</translation>
    </message>
    <message>
        <source>Data locks</source>
        <translation>Блокировки данных</translation>
    </message>
    <message>
        <source>Locks actions</source>
        <translation>Действия с блокировками</translation>
    </message>
    <message>
        <source>Add data lock</source>
        <translation>Добавить блокировку данных</translation>
    </message>
    <message>
        <source>Exist locks</source>
        <translation>Существующие блокировки</translation>
    </message>
    <message>
        <source>Edit lock</source>
        <translation>Изменить блокировку</translation>
    </message>
    <message>
        <source>Remove lock</source>
        <translation>Удалить блокировку</translation>
    </message>
    <message>
        <source>&lt;No data locks&gt;</source>
        <translation>&lt;Нет блокировок данных&gt;</translation>
    </message>
    <message>
        <source>&lt;No configured reports&gt;</source>
        <translation>&lt;Нет настроенных отчётов&gt;</translation>
    </message>
    <message>
        <source>Open log file</source>
        <translation>Открыть файл журнала</translation>
    </message>
    <message>
        <source>System/binary-log files (*.zmsl *.hwbl)</source>
        <translation>Системные и двоичные журналы (*.zmsl *.hwbl)</translation>
    </message>
</context>
<context>
    <name>telegramsPane</name>
    <message>
        <source>Telegramms</source>
        <translation>Телеграммы</translation>
    </message>
    <message>
        <source>Telegramm view mode</source>
        <translation>Режим просмотра телеграммы</translation>
    </message>
</context>
<context>
    <name>telemetryPane</name>
    <message>
        <source>Telemetry</source>
        <translation>Телеметрия</translation>
    </message>
</context>
<context>
    <name>timePanel</name>
    <message>
        <source>Time</source>
        <translation>Время</translation>
    </message>
    <message>
        <source>Fly</source>
        <translation>Полёт</translation>
    </message>
</context>
<context>
    <name>criticalEventProcessingObject</name>
    <message>
        <source>Critical fault</source>
        <translation>Критический сбой</translation>
    </message>
    <message>
        <source>Critical fault occured in task &quot;%1&quot;</source>
        <translation>Критический сбой в задаче «%1»</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Выход</translation>
    </message>
    <message>
        <source>Recovery</source>
        <translation>Восстановление</translation>
    </message>
</context>
<context>
    <name>kvApp::scriptBackstop</name>
    <message>
        <source>Script set aside</source>
        <translation>Скрипт отложен</translation>
    </message>
    <message>
        <source>The script %1 stayed in one call past its time limit and ended the program. It does not run again until its mark is removed on its option page (&quot;set aside&quot; beside the script), or the script is changed.</source>
        <translation>Скрипт %1 остался в одном вызове дольше своего предела времени и завершил программу. Он не запускается, пока его метка не снята на странице его параметров (&quot;отложен&quot; рядом со скриптом) или пока скрипт не изменён.</translation>
    </message>
</context>
<context>
    <name>kvApp::kvApplication</name>
    <message>
        <source>Kestrovin</source>
        <translation>Kestrovin</translation>
    </message>
    <message>
        <source>Application events async executor</source>
        <translation>Асинхронные события приложения</translation>
    </message>
    <message>
        <source>Fault recovery data saver</source>
        <translation>Запись данных восстановления</translation>
    </message>
    <message>
        <source>Configuration damaged</source>
        <translation>Конфигурация повреждена</translation>
    </message>
    <message>
        <source>The configuration could not be read and the program started with default settings. The damaged file is kept as %1</source>
        <translation>Не удалось прочитать конфигурацию, программа запущена с настройками по умолчанию. Повреждённый файл сохранён как %1</translation>
    </message>
    <message>
        <source>Application started</source>
        <translation>Программа запущена</translation>
    </message>
    <message>
        <source>Application recovery failed!</source>
        <translation>Не удалось восстановить работу программы!</translation>
    </message>
    <message>
        <source>Application recovered after crash. Some data can be lost.</source>
        <translation>Программа восстановлена после сбоя. Часть данных могла быть потеряна.</translation>
    </message>
    <message>
        <source>Application partial recovered. Some data has lost.</source>
        <translation>Программа восстановлена частично. Часть данных потеряна.</translation>
    </message>
    <message>
        <source>The flight was restored after a shutdown. The last seconds before it can be lost.</source>
        <translation>Выпуск восстановлен после выключения. Последние секунды перед ним могли быть потеряны.</translation>
    </message>
</context>
<context>
    <name>appRecoveryCtl</name>
    <message>
        <source>Crash recovery</source>
        <translation>Восстановление после сбоя</translation>
    </message>
    <message>
        <source>Recovery data cannot be written to %1</source>
        <translation>Не удаётся записать данные восстановления в %1</translation>
    </message>
    <message>
        <source>The last flight was not restored: its recovery files are kept as %1. Starting the program with --restore-kept and the number after &quot;.kept.&quot; restores it.</source>
        <translation>Последний полёт не восстановлен: его файлы восстановления сохранены как %1. Запуск программы с --restore-kept и числом после &quot;.kept.&quot; восстанавливает его.</translation>
    </message>
    <message>
        <source>The last flight was not restored: after its restore the program failed three times in a row. Its recovery files are kept as %1. Starting the program with --restore-kept and the number after &quot;.kept.&quot; restores it.</source>
        <translation>Последний полёт не восстановлен: после его восстановления программа отказала три раза подряд. Его файлы восстановления сохранены как %1. Запуск программы с --restore-kept и числом после &quot;.kept.&quot; восстанавливает его.</translation>
    </message>
</context>
<context>
    <name>zmDecoders::ovk5QT</name>
    <message>
        <source>Sonde warning</source>
        <translation>Предупреждение зонда</translation>
    </message>
    <message>
        <source>Sonde voltage is too low: %1V</source>
        <translation>Слишком низкое напряжение зонда: %1 В</translation>
    </message>
</context>
<context>
    <name>meteoSession::sondeCompletionSignalProcessor</name>
    <message>
        <source>Sonde message</source>
        <translation>Сообщение зонда</translation>
    </message>
    <message>
        <source>The sonde reports the end of the fly for %1 sec. Complete fly now?</source>
        <translation>Зонд сообщает об окончании полёта уже %1 с. Завершить выпуск сейчас?</translation>
    </message>
    <message>
        <source>Complete</source>
        <translation>Завершить</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
</context>
<context>
    <name>meteoSession::MeteoSessionController</name>
    <message>
        <source>Time warning</source>
        <translation>Предупреждение о времени</translation>
    </message>
    <message>
        <source>Local time error is increased to %1 sec. Telemetry time keepd corrected.</source>
        <translation>Погрешность местного времени выросла до %1 с. Время телеметрии остаётся скорректированным.</translation>
    </message>
    <message>
        <source>Local time error is increased to %1 sec. Reset sonde correction time?</source>
        <translation>Погрешность местного времени выросла до %1 с. Сбросить поправку времени зонда?</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Сбросить</translation>
    </message>
    <message>
        <source>Ignore</source>
        <translation>Пропустить</translation>
    </message>
    <message>
        <source>Meteo session %1</source>
        <translation>Метеосессия %1</translation>
    </message>
    <message>
        <source>No telemetry data</source>
        <translation>Нет данных телеметрии</translation>
    </message>
    <message>
        <source>Bad sonde telemetry accuracy!</source>
        <translation>Недостаточная точность телеметрии зонда!</translation>
    </message>
    <message>
        <source>No valid locations/position in telemetry</source>
        <translation>В телеметрии нет верных координат</translation>
    </message>
    <message>
        <source>Delayed tasks worker</source>
        <translation>Обработчик отложенных задач</translation>
    </message>
    <message>
        <source>Can not terminate session in this state!</source>
        <translation>В этом состоянии сеанс завершить нельзя!</translation>
    </message>
</context>
<context>
    <name>meteoSession::sessionStates::stateControllerFlyUp</name>
    <message>
        <source>Complete fly?</source>
        <translation>Завершить выпуск?</translation>
    </message>
    <message>
        <source>Detected state selected as source for complete fly. Complete fly now?</source>
        <translation>Обнаруженное состояние выбрано признаком завершения выпуска. Завершить выпуск сейчас?</translation>
    </message>
    <message>
        <source>Ignore</source>
        <translation>Пропустить</translation>
    </message>
    <message>
        <source>Complete</source>
        <translation>Завершить</translation>
    </message>
    <message>
        <source>Action for detected fly end</source>
        <translation>Действие при обнаружении конца полёта</translation>
    </message>
    <message>
        <source>Automatic actions</source>
        <translation>Автоматические действия</translation>
    </message>
    <message>
        <source>Automatic start-point re-check height</source>
        <translation>Высота автоматической перепроверки точки старта</translation>
    </message>
    <message>
        <source>Automatic switch state</source>
        <translation>Переключать состояние автоматически</translation>
    </message>
    <message>
        <source>By falling and lost signal</source>
        <translation>По падению и потере сигнала</translation>
    </message>
    <message>
        <source>By falling beginning</source>
        <translation>По началу падения</translation>
    </message>
    <message>
        <source>By falling on height</source>
        <translation>По падению на высоту</translation>
    </message>
    <message>
        <source>By falling time</source>
        <translation>По времени падения</translation>
    </message>
    <message>
        <source>Completion detection method</source>
        <translation>Способ обнаружения завершения</translation>
    </message>
    <message>
        <source>Disable automatic fixing of start point</source>
        <translation>Не фиксировать точку старта автоматически</translation>
    </message>
    <message>
        <source>Disabled</source>
        <translation>Отключено</translation>
    </message>
    <message>
        <source>Falling height</source>
        <translation>Высота падения</translation>
    </message>
    <message>
        <source>Falling time</source>
        <translation>Время падения</translation>
    </message>
    <message>
        <source>Flying</source>
        <translation>Полёт</translation>
    </message>
    <message>
        <source>Flying end parameters</source>
        <translation>Параметры окончания полёта</translation>
    </message>
    <message>
        <source>Flying start parameters</source>
        <translation>Параметры начала полёта</translation>
    </message>
    <message>
        <source>For time (sec)</source>
        <translation>В течение (с)</translation>
    </message>
    <message>
        <source>Lost signal timeout</source>
        <translation>Время потери сигнала</translation>
    </message>
    <message>
        <source>Notify operator</source>
        <translation>Уведомить оператора</translation>
    </message>
    <message>
        <source>Or slow fall for time (sec)</source>
        <translation>Или медленное падение в течение (с)</translation>
    </message>
    <message>
        <source>Rise on height less than (m)</source>
        <translation>Подъём менее чем на (м)</translation>
    </message>
    <message>
        <source>Soaring balloon or slow falling</source>
        <translation>Зависание оболочки или медленное падение</translation>
    </message>
    <message>
        <source>Start-point search limit by launchpad height</source>
        <translation>Предел поиска точки старта по высоте площадки</translation>
    </message>
    <message>
        <source>Start-point search limit by minimal vertical speed</source>
        <translation>Предел поиска точки старта по наименьшей вертикальной скорости</translation>
    </message>
    <message>
        <source>State switching</source>
        <translation>Переключение состояний</translation>
    </message>
    <message>
        <source>Use falling state</source>
        <translation>Использовать состояние падения</translation>
    </message>
    <message>
        <source>Use soaring balloon detection</source>
        <translation>Обнаруживать зависание оболочки</translation>
    </message>
    <message>
        <source>Use sonde checked state logic</source>
        <translation>Учитывать состояние, сообщённое зондом</translation>
    </message>
    <message>
        <source>Preparing</source>
        <translation>Подготовка</translation>
    </message>
    <message>
        <source>Prepare to fly</source>
        <translation>Подготовить к выпуску</translation>
    </message>
    <message>
        <source>Check completed</source>
        <translation>Проверка завершена</translation>
    </message>
    <message>
        <source>Complete checking</source>
        <translation>Завершить проверку</translation>
    </message>
    <message>
        <source>Ready</source>
        <translation>Готов</translation>
    </message>
    <message>
        <source>Allow fly-up</source>
        <translation>Разрешить выпуск</translation>
    </message>
    <message>
        <source>Flying up</source>
        <translation>Подъём</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Старт</translation>
    </message>
    <message>
        <source>Falling down</source>
        <translation>Спуск</translation>
    </message>
    <message>
        <source>Fall down</source>
        <translation>Спуск</translation>
    </message>
    <message>
        <source>Completed</source>
        <translation>Завершён</translation>
    </message>
    <message>
        <source>Complete fly</source>
        <translation>Завершить выпуск</translation>
    </message>
</context>
<context>
    <name>hardware::tesseLineTunerChannel</name>
    <message>
        <source>Ready to release</source>
        <translation>Готов к выпуску</translation>
    </message>
    <message>
        <source>Locator parameters changed: AFC, Autotrack, AutoAngle</source>
        <translation>Изменены параметры локатора: АПЧ, автосопровождение, автоугол</translation>
    </message>
</context>
<context>
    <name>archive::archiver</name>
    <message>
        <source>Archiving</source>
        <translation>Архивирование</translation>
    </message>
    <message>
        <source>Exporting...</source>
        <translation>Экспорт...</translation>
    </message>
    <message>
        <source>Archive %1...</source>
        <translation>Архивирование %1...</translation>
    </message>
    <message>
        <source>No files for archiving</source>
        <translation>Нет файлов для архивирования</translation>
    </message>
    <message>
        <source>Completed: %1</source>
        <translation>Выполнено: %1</translation>
    </message>
    <message>
        <source>Filenames changed</source>
        <translation>Имена файлов изменились</translation>
    </message>
    <message>
        <source>Last time the fly was archived with different filenames (%1 files). Delete the old versions?</source>
        <translation>В прошлый раз выпуск был заархивирован под другими именами файлов (файлов: %1). Удалить старые версии?</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Удалить</translation>
    </message>
    <message>
        <source>Ignore</source>
        <translation>Пропустить</translation>
    </message>
    <message>
        <source>flight not archived: %1</source>
        <translation>выпуск не заархивирован: %1</translation>
    </message>
    <message>
        <source>Background archiving task</source>
        <translation>Фоновое архивирование</translation>
    </message>
</context>
<context>
    <name>comps::weatherStationKMMIK</name>
    <message>
        <source>Weather station</source>
        <translation>Метеостанция</translation>
    </message>
    <message>
        <source>Connection endpoint not found!</source>
        <translation>Точка подключения не найдена!</translation>
    </message>
    <message>
        <source>Cannot open connection endpoint. Err: %1</source>
        <translation>Не удаётся открыть точку подключения. Ошибка: %1</translation>
    </message>
    <message>
        <source>Basic</source>
        <translation>Основные</translation>
    </message>
    <message>
        <source>Communication endpoint</source>
        <translation>Точка подключения</translation>
    </message>
    <message>
        <source>Local weather station</source>
        <translation>Местная метеостанция</translation>
    </message>
    <message>
        <source>Target session</source>
        <translation>Сессия-получатель</translation>
    </message>
    <message>
        <source>Weather station KMMIK worker</source>
        <translation>Обработчик метеостанции KMMIK</translation>
    </message>
</context>
<context>
    <name>comps::weatherStationWS500UMB</name>
    <message>
        <source>Weather station</source>
        <translation>Метеостанция</translation>
    </message>
    <message>
        <source>Connection endpoint not found!</source>
        <translation>Точка подключения не найдена!</translation>
    </message>
    <message>
        <source>Cannot open connection endpoint. Err: %1</source>
        <translation>Не удаётся открыть точку подключения. Ошибка: %1</translation>
    </message>
    <message>
        <source>Basic</source>
        <translation>Основные</translation>
    </message>
    <message>
        <source>Communication endpoint</source>
        <translation>Точка подключения</translation>
    </message>
    <message>
        <source>Target session</source>
        <translation>Сессия-получатель</translation>
    </message>
    <message>
        <source>WS500-UMB weather station</source>
        <translation>Метеостанция WS500-UMB</translation>
    </message>
    <message>
        <source>All sessions</source>
        <translation>Все сессии</translation>
    </message>
    <message>
        <source>Weather station WS500-UMB worker</source>
        <translation>Обработчик метеостанции WS500-UMB</translation>
    </message>
</context>
<context>
    <name>luascript::scriptObjectDescription</name>
    <message>
        <source>Import script</source>
        <translation>Скрипт импорта</translation>
    </message>
    <message>
        <source>Export script</source>
        <translation>Скрипт экспорта</translation>
    </message>
</context>
<context>
    <name>mail::mailSender</name>
    <message>
        <source>Retry</source>
        <translation>Повторить</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Connecting to server...</source>
        <translation>Подключение к серверу...</translation>
    </message>
    <message>
        <source>Successfully sended.</source>
        <translation>Успешно отправлено.</translation>
    </message>
    <message>
        <source>Cannot send email: %1</source>
        <translation>Не удалось отправить письмо: %1</translation>
    </message>
    <message>
        <source>Sending e-mail...</source>
        <translation>Отправка письма...</translation>
    </message>
    <message>
        <source>Message in queue</source>
        <translation>Письмо в очереди</translation>
    </message>
    <message>
        <source>E-Mail in queue</source>
        <translation>Письмо в очереди</translation>
    </message>
    <message>
        <source>Sending data: %1%...</source>
        <translation>Передача данных: %1%...</translation>
    </message>
    <message>
        <source>E-Mail sender</source>
        <translation>Отправка почты</translation>
    </message>
    <message>
        <source>Invalid sender</source>
        <translation>Неверный отправитель</translation>
    </message>
    <message>
        <source>Recipients empty</source>
        <translation>Нет получателей</translation>
    </message>
    <message>
        <source>Recipients have invalid record</source>
        <translation>Среди получателей есть неверная запись</translation>
    </message>
    <message>
        <source>Invalid server configuration</source>
        <translation>Неверные настройки сервера</translation>
    </message>
    <message>
        <source>Curl internal error</source>
        <translation>Внутренняя ошибка отправки</translation>
    </message>
    <message>
        <source>E-Mail sender stopped</source>
        <translation>Отправка почты остановлена</translation>
    </message>
    <message>
        <source>The mail server address is invalid</source>
        <translation>Неверный адрес почтового сервера</translation>
    </message>
    <message>
        <source>The mail server name could not be resolved</source>
        <translation>Не удалось найти почтовый сервер по имени</translation>
    </message>
    <message>
        <source>The mail server does not accept connections</source>
        <translation>Почтовый сервер не принимает подключения</translation>
    </message>
    <message>
        <source>The mail server did not answer in time</source>
        <translation>Почтовый сервер не ответил вовремя</translation>
    </message>
    <message>
        <source>The secure connection to the mail server failed</source>
        <translation>Не удалось установить защищённое соединение с почтовым сервером</translation>
    </message>
    <message>
        <source>The mail server does not offer a secure connection</source>
        <translation>Почтовый сервер не поддерживает защищённое соединение</translation>
    </message>
    <message>
        <source>The mail server certificate is not trusted</source>
        <translation>Сертификат почтового сервера не является доверенным</translation>
    </message>
    <message>
        <source>The trusted certificates could not be read</source>
        <translation>Не удалось прочитать доверенные сертификаты</translation>
    </message>
    <message>
        <source>The mail server refused the login or password</source>
        <translation>Почтовый сервер отклонил имя пользователя или пароль</translation>
    </message>
    <message>
        <source>The connection to the mail server broke off</source>
        <translation>Соединение с почтовым сервером прервалось</translation>
    </message>
    <message>
        <source>The mail server refused the e-mail</source>
        <translation>Почтовый сервер отклонил письмо</translation>
    </message>
    <message>
        <source>Sending was stopped</source>
        <translation>Отправка прервана</translation>
    </message>
    <message>
        <source>The e-mail could not be prepared for sending</source>
        <translation>Не удалось подготовить письмо к отправке</translation>
    </message>
    <message>
        <source>The e-mail could not be sent to the mail server</source>
        <translation>Не удалось передать письмо почтовому серверу</translation>
    </message>
    <message>
        <source>CA certificate file</source>
        <translation>Файл сертификатов центров сертификации</translation>
    </message>
    <message>
        <source>Default recipients</source>
        <translation>Получатели по умолчанию</translation>
    </message>
    <message>
        <source>E-Mail sender component</source>
        <translation>Отправка электронной почты</translation>
    </message>
    <message>
        <source>Hidden recipient</source>
        <translation>Скрытый получатель</translation>
    </message>
    <message>
        <source>Recipient e-mail</source>
        <translation>Адрес получателя</translation>
    </message>
    <message>
        <source>Recipient name</source>
        <translation>Имя получателя</translation>
    </message>
    <message>
        <source>Recipients</source>
        <translation>Получатели</translation>
    </message>
    <message>
        <source>SMTP login</source>
        <translation>Имя пользователя SMTP</translation>
    </message>
    <message>
        <source>SMTP password</source>
        <translation>Пароль SMTP</translation>
    </message>
    <message>
        <source>SMTP port</source>
        <translation>Порт SMTP</translation>
    </message>
    <message>
        <source>SMTP sender e-mail</source>
        <translation>Адрес отправителя SMTP</translation>
    </message>
    <message>
        <source>SMTP server</source>
        <translation>Сервер SMTP</translation>
    </message>
    <message>
        <source>Secured connection</source>
        <translation>Защищённое соединение</translation>
    </message>
    <message>
        <source>Select path...</source>
        <translation>Выбрать путь...</translation>
    </message>
    <message>
        <source>Component uid</source>
        <translation>Идентификатор компонента</translation>
    </message>
    <message>
        <source>The mail server refused recipients</source>
        <translation>Почтовый сервер отклонил получателей</translation>
    </message>
</context>
<context>
    <name>mail::address_t</name>
    <message>
        <source>%1 is not an e-mail address: %2</source>
        <translation>%1 — не адрес электронной почты: %2</translation>
    </message>
    <message>
        <source>it is empty</source>
        <translation>он пуст</translation>
    </message>
    <message>
        <source>it holds a blank</source>
        <translation>в нём есть пробел</translation>
    </message>
    <message>
        <source>it has no &quot;@&quot;</source>
        <translation>в нём нет &quot;@&quot;</translation>
    </message>
    <message>
        <source>it has more than one &quot;@&quot;</source>
        <translation>в нём больше одного &quot;@&quot;</translation>
    </message>
    <message>
        <source>it is longer than 254 characters</source>
        <translation>он длиннее 254 знаков</translation>
    </message>
    <message>
        <source>the part before &quot;@&quot; is not a mailbox name</source>
        <translation>часть до &quot;@&quot; не является именем почтового ящика</translation>
    </message>
    <message>
        <source>the part after &quot;@&quot; is not a domain name such as example.org</source>
        <translation>часть после &quot;@&quot; не является именем домена вида example.org</translation>
    </message>
    <message>
        <source>it holds more than one address</source>
        <translation>в нём больше одного адреса</translation>
    </message>
    <message>
        <source>%1 holds more than one address, and %2 is not an e-mail address: %3</source>
        <translation>%1 содержит больше одного адреса, и %2 — не адрес электронной почты: %3</translation>
    </message>
</context>
<context>
    <name>kvApp::kvAppConfiguration</name>
    <message>
        <source>%</source>
        <translation>%</translation>
    </message>
    <message>
        <source>0. No correction</source>
        <translation>0. Без поправки</translation>
    </message>
    <message>
        <source>0. No windfinding</source>
        <translation>0. Ветер не определяется</translation>
    </message>
    <message>
        <source>0. Pressure instrument associated with wind measuring equipment</source>
        <translation>0. Датчик давления при аппаратуре измерения ветра</translation>
    </message>
    <message>
        <source>1</source>
        <translation>1</translation>
    </message>
    <message>
        <source>1 second</source>
        <translation>1 секунда</translation>
    </message>
    <message>
        <source>1. Automatic with auxiliary optical direction finding</source>
        <translation>1. Автоматически с дополнительным оптическим пеленгованием</translation>
    </message>
    <message>
        <source>1. CIMO solar corrected and CIMO infrared corrected</source>
        <translation>1. Поправки CIMO на солнечное и инфракрасное излучение</translation>
    </message>
    <message>
        <source>1. Optical theodolite</source>
        <translation>1. Оптический теодолит</translation>
    </message>
    <message>
        <source>10 px</source>
        <translation>10 пикс.</translation>
    </message>
    <message>
        <source>10 seconds</source>
        <translation>10 секунд</translation>
    </message>
    <message>
        <source>11 px</source>
        <translation>11 пикс.</translation>
    </message>
    <message>
        <source>12 px</source>
        <translation>12 пикс.</translation>
    </message>
    <message>
        <source>13 px</source>
        <translation>13 пикс.</translation>
    </message>
    <message>
        <source>14 px</source>
        <translation>14 пикс.</translation>
    </message>
    <message>
        <source>15 px</source>
        <translation>15 пикс.</translation>
    </message>
    <message>
        <source>16 px</source>
        <translation>16 пикс.</translation>
    </message>
    <message>
        <source>19. Tracking technique not specified</source>
        <translation>19. Способ сопровождения не указан</translation>
    </message>
    <message>
        <source>2</source>
        <translation>2</translation>
    </message>
    <message>
        <source>2. Automatic with auxiliary radio direction finding</source>
        <translation>2. Автоматически с дополнительным радиопеленгованием</translation>
    </message>
    <message>
        <source>2. CIMO solar corrected and infrared corrected</source>
        <translation>2. Поправки CIMO на солнечное излучение и поправка на инфракрасное</translation>
    </message>
    <message>
        <source>2. Radio theodolite</source>
        <translation>2. Радиотеодолит</translation>
    </message>
    <message>
        <source>20 seconds</source>
        <translation>20 секунд</translation>
    </message>
    <message>
        <source>3</source>
        <translation>3</translation>
    </message>
    <message>
        <source>3. Automatic with auxiliary ranging</source>
        <translation>3. Автоматически с дополнительным измерением дальности</translation>
    </message>
    <message>
        <source>3. CIMO solar corrected only</source>
        <translation>3. Только поправка CIMO на солнечное излучение</translation>
    </message>
    <message>
        <source>3. Radar</source>
        <translation>3. Радиолокатор</translation>
    </message>
    <message>
        <source>30 seconds</source>
        <translation>30 секунд</translation>
    </message>
    <message>
        <source>4</source>
        <translation>4</translation>
    </message>
    <message>
        <source>4. Not used</source>
        <translation>4. Не используется</translation>
    </message>
    <message>
        <source>4. Solar and infrared corrected automatically by radiosonde system</source>
        <translation>4. Поправки на солнечное и инфракрасное излучение вносит радиозондовая система</translation>
    </message>
    <message>
        <source>4. VLF-Omega</source>
        <translation>4. ОНЧ «Омега»</translation>
    </message>
    <message>
        <source>5 seconds</source>
        <translation>5 секунд</translation>
    </message>
    <message>
        <source>5. Automatic with multiple VLF-Omega signals</source>
        <translation>5. Автоматически по нескольким сигналам ОНЧ «Омега»</translation>
    </message>
    <message>
        <source>5. Loran C</source>
        <translation>5. Лоран-С</translation>
    </message>
    <message>
        <source>5. Solar corrected automatically by radiosonde system</source>
        <translation>5. Поправку на солнечное излучение вносит радиозондовая система</translation>
    </message>
    <message>
        <source>6. Automatic cross chain Loran-C</source>
        <translation>6. Автоматически по нескольким цепям Лоран-С</translation>
    </message>
    <message>
        <source>6. Solar and infrared corrected as specified by country</source>
        <translation>6. Поправки на солнечное и инфракрасное излучение по национальной методике</translation>
    </message>
    <message>
        <source>6. Wind profiler</source>
        <translation>6. Профилемер ветра</translation>
    </message>
    <message>
        <source>7. Automatic with auxiliary wind profiler</source>
        <translation>7. Автоматически с дополнительным профилемером ветра</translation>
    </message>
    <message>
        <source>7. Satellite navigation</source>
        <translation>7. Спутниковая навигация</translation>
    </message>
    <message>
        <source>7. Solar corrected as specified by country</source>
        <translation>7. Поправка на солнечное излучение по национальной методике</translation>
    </message>
    <message>
        <source>8. Automatic satellite navigation</source>
        <translation>8. Автоматически по спутниковой навигации</translation>
    </message>
    <message>
        <source>8. Radio-acoustic Sounding System (RASS)</source>
        <translation>8. Радиоакустическая система зондирования (RASS)</translation>
    </message>
    <message>
        <source>9. Sodar</source>
        <translation>9. Содар</translation>
    </message>
    <message>
        <source>&lt;System default&gt;</source>
        <translation>&lt;Как в системе&gt;</translation>
    </message>
    <message>
        <source>&lt;do not show&gt;</source>
        <translation>&lt;не показывать&gt;</translation>
    </message>
    <message>
        <source>Abnormal</source>
        <translation>Аномальный</translation>
    </message>
    <message>
        <source>Above notify panel</source>
        <translation>Над панелью уведомлений</translation>
    </message>
    <message>
        <source>Add pause serach box</source>
        <translation>Добавить окно паузы поиска</translation>
    </message>
    <message>
        <source>Amount of gas used in balloon</source>
        <translation>Количество газа в оболочке</translation>
    </message>
    <message>
        <source>Antenna height above base</source>
        <translation>Высота антенны над основанием</translation>
    </message>
    <message>
        <source>Application</source>
        <translation>Приложение</translation>
    </message>
    <message>
        <source>Application language</source>
        <translation>Язык интерфейса</translation>
    </message>
    <message>
        <source>Archivate formats list</source>
        <translation>Форматы для архивирования</translation>
    </message>
    <message>
        <source>Archive</source>
        <translation>Архив</translation>
    </message>
    <message>
        <source>Archive directory</source>
        <translation>Папка архива</translation>
    </message>
    <message>
        <source>Ascention number in this year</source>
        <translation>Номер выпуска в этом году</translation>
    </message>
    <message>
        <source>Ascention try</source>
        <translation>Попытка выпуска</translation>
    </message>
    <message>
        <source>Balloon flight train length</source>
        <translation>Длина подвеса</translation>
    </message>
    <message>
        <source>Balloon manufacturer</source>
        <translation>Изготовитель оболочки</translation>
    </message>
    <message>
        <source>Balloon-inflated launch system (BILS)</source>
        <translation>Система выпуска с наполнением оболочки (BILS)</translation>
    </message>
    <message>
        <source>Below notify panel</source>
        <translation>Под панелью уведомлений</translation>
    </message>
    <message>
        <source>Big</source>
        <translation>Крупный</translation>
    </message>
    <message>
        <source>By system</source>
        <translation>Системный</translation>
    </message>
    <message>
        <source>Call Sign of the mobile station</source>
        <translation>Позывной подвижной станции</translation>
    </message>
    <message>
        <source>ChemChina Zhuzhou (China)</source>
        <translation>ChemChina Zhuzhou (Китай)</translation>
    </message>
    <message>
        <source>Configuration</source>
        <translation>Конфигурация</translation>
    </message>
    <message>
        <source>Constants</source>
        <translation>Константы</translation>
    </message>
    <message>
        <source>Correction beginning height</source>
        <translation>Высота начала поправки</translation>
    </message>
    <message>
        <source>D, deg</source>
        <translation>D, град</translation>
    </message>
    <message>
        <source>Default font size</source>
        <translation>Размер шрифта по умолчанию</translation>
    </message>
    <message>
        <source>Deg</source>
        <translation>град</translation>
    </message>
    <message>
        <source>Device uid</source>
        <translation>Идентификатор устройства</translation>
    </message>
    <message>
        <source>Disable filtering of coorinat information</source>
        <translation>Отключить фильтрацию координат</translation>
    </message>
    <message>
        <source>District name</source>
        <translation>Название района</translation>
    </message>
    <message>
        <source>Drop station</source>
        <translation>Сбрасываемая станция</translation>
    </message>
    <message>
        <source>Edit users list...</source>
        <translation>Изменить список пользователей...</translation>
    </message>
    <message>
        <source>Edit...</source>
        <translation>Изменить...</translation>
    </message>
    <message>
        <source>Enable user logon on app startup</source>
        <translation>Вход пользователя при запуске программы</translation>
    </message>
    <message>
        <source>English</source>
        <translation>English</translation>
    </message>
    <message>
        <source>Filename template</source>
        <translation>Шаблон имени файла</translation>
    </message>
    <message>
        <source>Filtering</source>
        <translation>Фильтрация</translation>
    </message>
    <message>
        <source>Filtering controlling</source>
        <translation>Управление фильтрацией</translation>
    </message>
    <message>
        <source>First try</source>
        <translation>Первая попытка</translation>
    </message>
    <message>
        <source>Fixed station</source>
        <translation>Стационарная станция</translation>
    </message>
    <message>
        <source>Fly</source>
        <translation>Полёт</translation>
    </message>
    <message>
        <source>Fly start</source>
        <translation>Начало полёта</translation>
    </message>
    <message>
        <source>Font size</source>
        <translation>Размер шрифта</translation>
    </message>
    <message>
        <source>Format</source>
        <translation>Формат</translation>
    </message>
    <message>
        <source>Format configuration</source>
        <translation>Конфигурация формата</translation>
    </message>
    <message>
        <source>Formats</source>
        <translation>Форматы</translation>
    </message>
    <message>
        <source>Full correction height</source>
        <translation>Высота полной поправки</translation>
    </message>
    <message>
        <source>GP26</source>
        <translation>GP26</translation>
    </message>
    <message>
        <source>GP28</source>
        <translation>GP28</translation>
    </message>
    <message>
        <source>GP30</source>
        <translation>GP30</translation>
    </message>
    <message>
        <source>Graphic interface</source>
        <translation>Графический интерфейс</translation>
    </message>
    <message>
        <source>Guangzhou Shuangyi (China)</source>
        <translation>Guangzhou Shuangyi (Китай)</translation>
    </message>
    <message>
        <source>Gui scaling factor</source>
        <translation>Масштаб интерфейса</translation>
    </message>
    <message>
        <source>Gui tabs</source>
        <translation>Вкладки интерфейса</translation>
    </message>
    <message>
        <source>H, %</source>
        <translation>H, %</translation>
    </message>
    <message>
        <source>HM26</source>
        <translation>HM26</translation>
    </message>
    <message>
        <source>HM28</source>
        <translation>HM28</translation>
    </message>
    <message>
        <source>HM30</source>
        <translation>HM30</translation>
    </message>
    <message>
        <source>Hardware</source>
        <translation>Оборудование</translation>
    </message>
    <message>
        <source>Hardware config</source>
        <translation>Настройка оборудования</translation>
    </message>
    <message>
        <source>Hardware sets count</source>
        <translation>Число комплектов оборудования</translation>
    </message>
    <message>
        <source>Hardware type</source>
        <translation>Тип оборудования</translation>
    </message>
    <message>
        <source>Heights</source>
        <translation>Высоты</translation>
    </message>
    <message>
        <source>Helium</source>
        <translation>Гелий</translation>
    </message>
    <message>
        <source>High bay</source>
        <translation>Высокий ангар</translation>
    </message>
    <message>
        <source>High compression</source>
        <translation>Сильное сжатие</translation>
    </message>
    <message>
        <source>Hydrogen</source>
        <translation>Водород</translation>
    </message>
    <message>
        <source>Insane</source>
        <translation>Предельный</translation>
    </message>
    <message>
        <source>Interpolation with every point</source>
        <translation>Интерполяция по каждой точке</translation>
    </message>
    <message>
        <source>Interpolation with first correct point</source>
        <translation>Интерполяция по первой верной точке</translation>
    </message>
    <message>
        <source>KKS</source>
        <translation>KKS</translation>
    </message>
    <message>
        <source>Kaysam</source>
        <translation>Kaysam</translation>
    </message>
    <message>
        <source>Launch pad height</source>
        <translation>Высота стартовой площадки</translation>
    </message>
    <message>
        <source>Linked tuner channel</source>
        <translation>Связанный канал приёмника</translation>
    </message>
    <message>
        <source>Low bay</source>
        <translation>Низкий ангар</translation>
    </message>
    <message>
        <source>Low compression</source>
        <translation>Слабое сжатие</translation>
    </message>
    <message>
        <source>Largest size of one log file</source>
        <translation>Наибольший размер одного файла журнала</translation>
    </message>
    <message>
        <source>Logs</source>
        <translation>Журналы</translation>
    </message>
    <message>
        <source>Lua scripted file format</source>
        <translation>Файловый формат на скриптах Lua</translation>
    </message>
    <message>
        <source>Main window caption format</source>
        <translation>Формат заголовка главного окна</translation>
    </message>
    <message>
        <source>Maximum humidity error</source>
        <translation>Наибольшая ошибка влажности</translation>
    </message>
    <message>
        <source>Maximum temperature errror</source>
        <translation>Наибольшая ошибка температуры</translation>
    </message>
    <message>
        <source>Measurements stablilzation time</source>
        <translation>Время установления измерений</translation>
    </message>
    <message>
        <source>Meteo</source>
        <translation>Метео</translation>
    </message>
    <message>
        <source>Meteo session name</source>
        <translation>Название метеосессии</translation>
    </message>
    <message>
        <source>Meteo sonde</source>
        <translation>Радиозонд</translation>
    </message>
    <message>
        <source>Meteo sonde type</source>
        <translation>Тип радиозонда</translation>
    </message>
    <message>
        <source>Meteosessions count</source>
        <translation>Число метеосессий</translation>
    </message>
    <message>
        <source>Meteostation type</source>
        <translation>Тип метеостанции</translation>
    </message>
    <message>
        <source>Mid compression</source>
        <translation>Среднее сжатие</translation>
    </message>
    <message>
        <source>Missing value</source>
        <translation>Нет значения</translation>
    </message>
    <message>
        <source>Mobile station</source>
        <translation>Подвижная станция</translation>
    </message>
    <message>
        <source>Natural gas</source>
        <translation>Природный газ</translation>
    </message>
    <message>
        <source>No compression</source>
        <translation>Без сжатия</translation>
    </message>
    <message>
        <source>Normal</source>
        <translation>Обычный</translation>
    </message>
    <message>
        <source>OSB Ethernet</source>
        <translation>OSB Ethernet</translation>
    </message>
    <message>
        <source>Observable clouds</source>
        <translation>Наблюдаемая облачность</translation>
    </message>
    <message>
        <source>Observation point</source>
        <translation>Пункт наблюдения</translation>
    </message>
    <message>
        <source>On tuner panel</source>
        <translation>На панели приёмника</translation>
    </message>
    <message>
        <source>On-ground data height</source>
        <translation>Высота приземных данных</translation>
    </message>
    <message>
        <source>On-ground pressure</source>
        <translation>Приземное давление</translation>
    </message>
    <message>
        <source>Operator</source>
        <translation>Оператор</translation>
    </message>
    <message>
        <source>Operator id</source>
        <translation>Код оператора</translation>
    </message>
    <message>
        <source>Other</source>
        <translation>Другое</translation>
    </message>
    <message>
        <source>P, hPa</source>
        <translation>P, гПа</translation>
    </message>
    <message>
        <source>Position</source>
        <translation>Положение</translation>
    </message>
    <message>
        <source>Quilm locator</source>
        <translation>Локатор Quilm</translation>
    </message>
    <message>
        <source>Radiation correction</source>
        <translation>Радиационная поправка</translation>
    </message>
    <message>
        <source>Radiosonde type code [BUFR] (0 - set by sonde type)</source>
        <translation>Код типа радиозонда [BUFR] (0 — по типу зонда)</translation>
    </message>
    <message>
        <source>Recipients</source>
        <translation>Получатели</translation>
    </message>
    <message>
        <source>Recovery</source>
        <translation>Восстановление</translation>
    </message>
    <message>
        <source>Recovery info compression</source>
        <translation>Сжатие данных восстановления</translation>
    </message>
    <message>
        <source>100 MB</source>
        <translation>100 МБ</translation>
    </message>
    <message>
        <source>1 MB</source>
        <translation>1 МБ</translation>
    </message>
    <message>
        <source>4 MB</source>
        <translation>4 МБ</translation>
    </message>
    <message>
        <source>16 MB</source>
        <translation>16 МБ</translation>
    </message>
    <message>
        <source>8192 MB</source>
        <translation>8192 МБ</translation>
    </message>
    <message>
        <source>Largest size of the log folder</source>
        <translation>Наибольший размер папки журналов</translation>
    </message>
    <message>
        <source>Log output of one script run</source>
        <translation>Вывод в журнал одного запуска скрипта</translation>
    </message>
    <message>
        <source>64 MB</source>
        <translation>64 МБ</translation>
    </message>
    <message>
        <source>128 MB</source>
        <translation>128 МБ</translation>
    </message>
    <message>
        <source>256 MB</source>
        <translation>256 МБ</translation>
    </message>
    <message>
        <source>512 MB</source>
        <translation>512 МБ</translation>
    </message>
    <message>
        <source>1024 MB</source>
        <translation>1024 МБ</translation>
    </message>
    <message>
        <source>MB</source>
        <translation>МБ</translation>
    </message>
    <message>
        <source>Memory of one script run</source>
        <translation>Память одного запуска скрипта</translation>
    </message>
    <message>
        <source>4096 MB</source>
        <translation>4096 МБ</translation>
    </message>
    <message>
        <source>16384 MB</source>
        <translation>16384 МБ</translation>
    </message>
    <message>
        <source>File output of one script run</source>
        <translation>Вывод в файлы одного запуска скрипта</translation>
    </message>
    <message>
        <source>Recovery information path</source>
        <translation>Папка данных восстановления</translation>
    </message>
    <message>
        <source>Recovery information save interval</source>
        <translation>Интервал сохранения данных восстановления</translation>
    </message>
    <message>
        <source>Release point, azimuth</source>
        <translation>Точка выпуска, азимут</translation>
    </message>
    <message>
        <source>Release point, elevation</source>
        <translation>Точка выпуска, угол места</translation>
    </message>
    <message>
        <source>Release point, slant range</source>
        <translation>Точка выпуска, наклонная дальность</translation>
    </message>
    <message>
        <source>Roof-top BILS</source>
        <translation>BILS на крыше</translation>
    </message>
    <message>
        <source>Russian</source>
        <translation>Русский</translation>
    </message>
    <message>
        <source>Scaling (not recommended)</source>
        <translation>Масштабирование (не рекомендуется)</translation>
    </message>
    <message>
        <source>Second try</source>
        <translation>Вторая попытка</translation>
    </message>
    <message>
        <source>Select path...</source>
        <translation>Выбрать путь...</translation>
    </message>
    <message>
        <source>Send test e-mail</source>
        <translation>Отправить тестовое письмо</translation>
    </message>
    <message>
        <source>Session parameters</source>
        <translation>Параметры сессии</translation>
    </message>
    <message>
        <source>Set by sonde</source>
        <translation>По данным зонда</translation>
    </message>
    <message>
        <source>Ship station</source>
        <translation>Судовая станция</translation>
    </message>
    <message>
        <source>Show BS status page</source>
        <translation>Показывать страницу состояния БС</translation>
    </message>
    <message>
        <source>Show fly page</source>
        <translation>Показывать страницу полёта</translation>
    </message>
    <message>
        <source>Show meteoprofile tab</source>
        <translation>Показывать вкладку метеопрофиля</translation>
    </message>
    <message>
        <source>Show on-ground data height on prepare page</source>
        <translation>Показывать высоту приземных данных на странице подготовки</translation>
    </message>
    <message>
        <source>Show station coords in prefly window</source>
        <translation>Показывать координаты станции в окне предполётных данных</translation>
    </message>
    <message>
        <source>Show telegrams page</source>
        <translation>Показывать страницу телеграмм</translation>
    </message>
    <message>
        <source>Show time panel</source>
        <translation>Показывать панель времени</translation>
    </message>
    <message>
        <source>Show transceiver controls on tuner panel</source>
        <translation>Показывать органы приёмопередатчика на панели приёмника</translation>
    </message>
    <message>
        <source>Show wind tab</source>
        <translation>Показывать вкладку ветра</translation>
    </message>
    <message>
        <source>Solar and infrared radiation correction</source>
        <translation>Поправка на солнечное и инфракрасное излучение</translation>
    </message>
    <message>
        <source>Sonde measurements errors limits</source>
        <translation>Пределы ошибок измерений зонда</translation>
    </message>
    <message>
        <source>Sonde production date</source>
        <translation>Дата изготовления зонда</translation>
    </message>
    <message>
        <source>Sonde sensors serial number</source>
        <translation>Заводской номер датчиков зонда</translation>
    </message>
    <message>
        <source>Sonde serial number</source>
        <translation>Заводской номер зонда</translation>
    </message>
    <message>
        <source>Start point coords</source>
        <translation>Координаты точки старта</translation>
    </message>
    <message>
        <source>Station</source>
        <translation>Станция</translation>
    </message>
    <message>
        <source>Station Description</source>
        <translation>Описание станции</translation>
    </message>
    <message>
        <source>Station coords</source>
        <translation>Координаты станции</translation>
    </message>
    <message>
        <source>Station height</source>
        <translation>Высота станции</translation>
    </message>
    <message>
        <source>Station latitude</source>
        <translation>Широта станции</translation>
    </message>
    <message>
        <source>Station longitude</source>
        <translation>Долгота станции</translation>
    </message>
    <message>
        <source>Surface data</source>
        <translation>Приземные данные</translation>
    </message>
    <message>
        <source>Synoptic index</source>
        <translation>Синоптический индекс</translation>
    </message>
    <message>
        <source>T, deg C</source>
        <translation>T, °C</translation>
    </message>
    <message>
        <source>Telegramms</source>
        <translation>Телеграммы</translation>
    </message>
    <message>
        <source>Telegramms and tables timezone</source>
        <translation>Часовой пояс телеграмм и таблиц</translation>
    </message>
    <message>
        <source>Telegramms gui tabs</source>
        <translation>Вкладки телеграмм</translation>
    </message>
    <message>
        <source>Telemetry source linking</source>
        <translation>Источник телеметрии</translation>
    </message>
    <message>
        <source>Text tables/telegramms encoding for exporting</source>
        <translation>Кодировка текстовых таблиц и телеграмм при экспорте</translation>
    </message>
    <message>
        <source>Text tables/telegramms encoding for saving in archive</source>
        <translation>Кодировка текстовых таблиц и телеграмм в архиве</translation>
    </message>
    <message>
        <source>Third try</source>
        <translation>Третья попытка</translation>
    </message>
    <message>
        <source>Totex</source>
        <translation>Totex</translation>
    </message>
    <message>
        <source>Tracking technique/status of system used</source>
        <translation>Способ сопровождения и состояние системы</translation>
    </message>
    <message>
        <source>Tuner hardware set</source>
        <translation>Комплект оборудования приёмника</translation>
    </message>
    <message>
        <source>Type of balloon</source>
        <translation>Тип оболочки</translation>
    </message>
    <message>
        <source>Type of balloon shelter</source>
        <translation>Тип укрытия для наполнения оболочки</translation>
    </message>
    <message>
        <source>Type of gas used in balloon</source>
        <translation>Газ для наполнения оболочки</translation>
    </message>
    <message>
        <source>Type of measuring equipment used</source>
        <translation>Тип измерительной аппаратуры</translation>
    </message>
    <message>
        <source>UTC+0</source>
        <translation>UTC+0</translation>
    </message>
    <message>
        <source>UTC+1</source>
        <translation>UTC+1</translation>
    </message>
    <message>
        <source>UTC+10</source>
        <translation>UTC+10</translation>
    </message>
    <message>
        <source>UTC+11</source>
        <translation>UTC+11</translation>
    </message>
    <message>
        <source>UTC+12</source>
        <translation>UTC+12</translation>
    </message>
    <message>
        <source>UTC+13</source>
        <translation>UTC+13</translation>
    </message>
    <message>
        <source>UTC+2</source>
        <translation>UTC+2</translation>
    </message>
    <message>
        <source>UTC+3</source>
        <translation>UTC+3</translation>
    </message>
    <message>
        <source>UTC+4</source>
        <translation>UTC+4</translation>
    </message>
    <message>
        <source>UTC+5</source>
        <translation>UTC+5</translation>
    </message>
    <message>
        <source>UTC+6</source>
        <translation>UTC+6</translation>
    </message>
    <message>
        <source>UTC+7</source>
        <translation>UTC+7</translation>
    </message>
    <message>
        <source>UTC+8</source>
        <translation>UTC+8</translation>
    </message>
    <message>
        <source>UTC+9</source>
        <translation>UTC+9</translation>
    </message>
    <message>
        <source>Use application fault recovery</source>
        <translation>Восстанавливать работу после сбоя</translation>
    </message>
    <message>
        <source>Use state locking on bad sonde measurements</source>
        <translation>Блокировать состояние при плохих измерениях зонда</translation>
    </message>
    <message>
        <source>Use wind speed start correction</source>
        <translation>Поправка скорости ветра на старте</translation>
    </message>
    <message>
        <source>Users</source>
        <translation>Пользователи</translation>
    </message>
    <message>
        <source>Users authentication</source>
        <translation>Вход пользователей</translation>
    </message>
    <message>
        <source>V, m/s</source>
        <translation>V, м/с</translation>
    </message>
    <message>
        <source>Very large</source>
        <translation>Очень крупный</translation>
    </message>
    <message>
        <source>Very very large</source>
        <translation>Самый крупный</translation>
    </message>
    <message>
        <source>Weight of balloon</source>
        <translation>Масса оболочки</translation>
    </message>
    <message>
        <source>Wind speed correction method</source>
        <translation>Способ поправки скорости ветра</translation>
    </message>
    <message>
        <source>Wind speed correction on start</source>
        <translation>Поправка скорости ветра на старте</translation>
    </message>
    <message>
        <source>[code]</source>
        <translation>[код]</translation>
    </message>
    <message>
        <source>hPa</source>
        <translation>гПа</translation>
    </message>
    <message>
        <source>m</source>
        <translation>м</translation>
    </message>
    <message>
        <source>m/s</source>
        <translation>м/с</translation>
    </message>
    <message>
        <source>meteo-math</source>
        <translation>Метеорасчёты</translation>
    </message>
    <message>
        <source>on-ground humidity</source>
        <translation>Приземная влажность</translation>
    </message>
    <message>
        <source>on-ground temperature</source>
        <translation>Приземная температура</translation>
    </message>
    <message>
        <source>on-ground wind direction</source>
        <translation>Приземное направление ветра</translation>
    </message>
    <message>
        <source>on-ground wind speed</source>
        <translation>Приземная скорость ветра</translation>
    </message>
    <message>
        <source>s</source>
        <translation>с</translation>
    </message>
    <message>
        <source>°</source>
        <translation>°</translation>
    </message>
    <message>
        <source>°C</source>
        <translation>°C</translation>
    </message>
    <message>
        <source>Select...</source>
        <translation>Выбрать...</translation>
    </message>
    <message>
        <source>Station height above the WGS-84 ellipsoid</source>
        <translation>Высота станции над эллипсоидом WGS-84</translation>
    </message>
    <message>
        <source>The height a GPS receiver gives, not the published height above sea level</source>
        <translation>Высота, которую даёт приёмник GPS, а не опубликованная высота над уровнем моря</translation>
    </message>
    <message>
        <source>Station height above sea level (from the geoid)</source>
        <translation>Высота станции над уровнем моря (по геоиду)</translation>
    </message>
</context>
<context>
    <name>bsOstraEth::hwTunerClassOstraEthSb</name>
    <message>
        <source>Hardware binary logging</source>
        <translation>Двоичный журнал оборудования</translation>
    </message>
    <message>
        <source>Hardware config</source>
        <translation>Настройка оборудования</translation>
    </message>
    <message>
        <source>Low quality binary log (less size)</source>
        <translation>Двоичный журнал низкого качества (меньше размер)</translation>
    </message>
    <message>
        <source>tuner search mask</source>
        <translation>Маска поиска приёмников</translation>
    </message>
    <message>
        <source>Ostra ethernet single-board tuner</source>
        <translation>Одноплатный приёмник Ostra (Ethernet)</translation>
    </message>
</context>
<context>
    <name>comps::appComponentBase</name>
    <message>
        <source>Basic</source>
        <translation>Основные</translation>
    </message>
    <message>
        <source>Component name</source>
        <translation>Название компонента</translation>
    </message>
</context>
<context>
    <name>comps::componentsController</name>
    <message>
        <source>Application components</source>
        <translation>Компоненты приложения</translation>
    </message>
    <message>
        <source>Application software components</source>
        <translation>Программные компоненты приложения</translation>
    </message>
    <message>
        <source>Component description</source>
        <translation>Описание компонента</translation>
    </message>
    <message>
        <source>Component type</source>
        <translation>Тип компонента</translation>
    </message>
    <message>
        <source>Components</source>
        <translation>Компоненты</translation>
    </message>
</context>
<context>
    <name>comps::customAnalogDecoder</name>
    <message>
        <source>1 time</source>
        <translation>1 раз</translation>
    </message>
    <message>
        <source>2 times</source>
        <translation>2 раза</translation>
    </message>
    <message>
        <source>3 times</source>
        <translation>3 раза</translation>
    </message>
    <message>
        <source>Base period MAX, uS</source>
        <translation>Базовый период, макс., мкс</translation>
    </message>
    <message>
        <source>Base period MIN, uS</source>
        <translation>Базовый период, мин., мкс</translation>
    </message>
    <message>
        <source>Channel period MAX, uS</source>
        <translation>Период канала, макс., мкс</translation>
    </message>
    <message>
        <source>Channel period MIN, uS</source>
        <translation>Период канала, мин., мкс</translation>
    </message>
    <message>
        <source>Code completness (0-02-015)</source>
        <translation>Полнота кода (0-02-015)</translation>
    </message>
    <message>
        <source>Collect with old temp if decode fails, times</source>
        <translation>Принимать с прежней температурой при сбое декодирования, раз</translation>
    </message>
    <message>
        <source>Custom decoder for analogue locator sondes</source>
        <translation>Настраиваемый декодер аналоговых зондов локатора</translation>
    </message>
    <message>
        <source>Disable</source>
        <translation>Отключено</translation>
    </message>
    <message>
        <source>Geopotential height calc type (0-02-191)</source>
        <translation>Способ расчёта геопотенциальной высоты (0-02-191)</translation>
    </message>
    <message>
        <source>Humi period MAX, uS</source>
        <translation>Период влажности, макс., мкс</translation>
    </message>
    <message>
        <source>Humi period MIN, uS</source>
        <translation>Период влажности, мин., мкс</translation>
    </message>
    <message>
        <source>Humidity sensor type (0-02-097)</source>
        <translation>Тип датчика влажности (0-02-097)</translation>
    </message>
    <message>
        <source>Minimum number of consecutive pulses</source>
        <translation>Наименьшее число импульсов подряд</translation>
    </message>
    <message>
        <source>Period jitter MAX, samples</source>
        <translation>Дрожание периода, макс., отсчётов</translation>
    </message>
    <message>
        <source>Pressure sensor type (0-02-095)</source>
        <translation>Тип датчика давления (0-02-095)</translation>
    </message>
    <message>
        <source>Pulse base MAX, uS</source>
        <translation>Базовый импульс, макс., мкс</translation>
    </message>
    <message>
        <source>Pulse base MIN, uS</source>
        <translation>Базовый импульс, мин., мкс</translation>
    </message>
    <message>
        <source>Pulse jitter MAX, samples</source>
        <translation>Дрожание импульса, макс., отсчётов</translation>
    </message>
    <message>
        <source>Sonde type code (0-02-011), BUFR</source>
        <translation>Код типа зонда (0-02-011), BUFR</translation>
    </message>
    <message>
        <source>Sonde type code (0-02-011), FM35</source>
        <translation>Код типа зонда (0-02-011), FM35</translation>
    </message>
    <message>
        <source>Telegrams codes</source>
        <translation>Коды телеграмм</translation>
    </message>
    <message>
        <source>Telemetry pulse MAX, uS</source>
        <translation>Импульс телеметрии, макс., мкс</translation>
    </message>
    <message>
        <source>Telemetry pulse MIN, uS</source>
        <translation>Импульс телеметрии, мин., мкс</translation>
    </message>
    <message>
        <source>Temp period MAX, uS</source>
        <translation>Период температуры, макс., мкс</translation>
    </message>
    <message>
        <source>Temp period MIN, uS</source>
        <translation>Период температуры, мин., мкс</translation>
    </message>
    <message>
        <source>Temperature sensor type (0-02-096)</source>
        <translation>Тип датчика температуры (0-02-096)</translation>
    </message>
    <message>
        <source>Timings</source>
        <translation>Временные параметры</translation>
    </message>
</context>
<context>
    <name>comps::systemCPort</name>
    <message>
        <source>Basic</source>
        <translation>Основные</translation>
    </message>
    <message>
        <source>Local system serial port i/o endpoint</source>
        <translation>Последовательный порт этого компьютера</translation>
    </message>
    <message>
        <source>Port device</source>
        <translation>Устройство порта</translation>
    </message>
    <message>
        <source>System serial port</source>
        <translation>Системный последовательный порт</translation>
    </message>
</context>
<context>
    <name>formats::bufrFileFormat</name>
    <message>
        <source>0. InterMet IMS 2000</source>
        <translation>0. InterMet IMS 2000</translation>
    </message>
    <message>
        <source>0. No corrections</source>
        <translation>0. Без поправок</translation>
    </message>
    <message>
        <source>0. Radome not used</source>
        <translation>0. Обтекатель не используется</translation>
    </message>
    <message>
        <source>1. InterMet IMS 1500C</source>
        <translation>1. InterMet IMS 1500C</translation>
    </message>
    <message>
        <source>1. Radar antenna is protected by a radome</source>
        <translation>1. Антенна радиолокатора защищена обтекателем</translation>
    </message>
    <message>
        <source>1. Time lag correction provided by the manufacturer</source>
        <translation>1. Поправка на инерцию от изготовителя</translation>
    </message>
    <message>
        <source>2. Shanghai GTC1</source>
        <translation>2. Shanghai GTC1</translation>
    </message>
    <message>
        <source>2. Solar radiation correction provided by the manufacturer</source>
        <translation>2. Поправка на солнечное излучение от изготовителя</translation>
    </message>
    <message>
        <source>3. Missing value</source>
        <translation>3. Нет значения</translation>
    </message>
    <message>
        <source>3. Nanjing GTC2</source>
        <translation>3. Nanjing GTC2</translation>
    </message>
    <message>
        <source>3. Solar radiation and time lag correction provided by the manufacturer</source>
        <translation>3. Поправки на солнечное излучение и инерцию от изготовителя</translation>
    </message>
    <message>
        <source>31. Missing value</source>
        <translation>31. Нет значения</translation>
    </message>
    <message>
        <source>4. Nanjing GFE(L)1</source>
        <translation>4. Nanjing GFE(L)1</translation>
    </message>
    <message>
        <source>5. MARL-A radar</source>
        <translation>5. Радиолокатор МАРЛ-А</translation>
    </message>
    <message>
        <source>6. VEKTOR-M radar</source>
        <translation>6. Радиолокатор ВЕКТОР-М</translation>
    </message>
    <message>
        <source>62. Other</source>
        <translation>62. Другое</translation>
    </message>
    <message>
        <source>63. Missing value</source>
        <translation>63. Нет значения</translation>
    </message>
    <message>
        <source>7. GRUAN solar radiation and time lag correction</source>
        <translation>7. Поправки GRUAN на солнечное излучение и инерцию</translation>
    </message>
    <message>
        <source>BUFR file</source>
        <translation>Файл BUFR</translation>
    </message>
    <message>
        <source>Bufr</source>
        <translation>BUFR</translation>
    </message>
    <message>
        <source>Bufr constants</source>
        <translation>Константы BUFR</translation>
    </message>
    <message>
        <source>Bufr section 1</source>
        <translation>Раздел 1 BUFR</translation>
    </message>
    <message>
        <source>Centre ID</source>
        <translation>Код центра</translation>
    </message>
    <message>
        <source>Configs</source>
        <translation>Параметры</translation>
    </message>
    <message>
        <source>Correction algorithms for humidity measurements</source>
        <translation>Алгоритмы поправки измерений влажности</translation>
    </message>
    <message>
        <source>Format configuration</source>
        <translation>Конфигурация формата</translation>
    </message>
    <message>
        <source>Formats</source>
        <translation>Форматы</translation>
    </message>
    <message>
        <source>Radiosonde ground receiving system</source>
        <translation>Наземная приёмная система радиозонда</translation>
    </message>
    <message>
        <source>Radome</source>
        <translation>Обтекатель</translation>
    </message>
    <message>
        <source>Subcentre ID</source>
        <translation>Код подцентра</translation>
    </message>
    <message>
        <source>Telegramm pre-header</source>
        <translation>Предзаголовок телеграммы</translation>
    </message>
    <message>
        <source>Telegramms</source>
        <translation>Телеграммы</translation>
    </message>
    <message>
        <source>Saving</source>
        <translation>Сохранение</translation>
    </message>
    <message>
        <source>Configuration name</source>
        <translation>Название конфигурации</translation>
    </message>
    <message>
        <source>Add to export menu</source>
        <translation>Добавить в меню экспорта</translation>
    </message>
    <message>
        <source>Bufr file format</source>
        <translation>Формат файла BUFR</translation>
    </message>
</context>
<context>
    <name>formats::climatTemp</name>
    <message>
        <source>Climat-temp</source>
        <translation>Отчет о климате (CLIMAT TEMP)</translation>
    </message>
    <message>
        <source>Format configuration</source>
        <translation>Конфигурация формата</translation>
    </message>
    <message>
        <source>Formats</source>
        <translation>Форматы</translation>
    </message>
    <message>
        <source>                        CLIMAT-TEMP %1 %2yr</source>
        <translation>                        КЛИМАТ-ТЕМП %1 %2г.</translation>
    </message>
    <message>
        <source>Mean aerological data on isobaric surfaces.</source>
        <translation>Среднее данные  аэрологических наблюдений на изобарических поверхностях.</translation>
    </message>
    <message>
        <source>Station %1 %2 Year %3 Month %4(%5-%6 %7)</source>
        <translation>Станция %1 %2 Год %3 Месяц %4(%5-%6 %7)</translation>
    </message>
    <message>
        <source> Number of observations:</source>
        <translation> Количество наблюдений:</translation>
    </message>
    <message>
        <source>      P      H   P   T  TD  dd  ff</source>
        <translation>      P      H   P   T  TD  dd  ff</translation>
    </message>
    <message>
        <source>    м    гПа     °C     °C      °C    м/с    м/с   град   м/с   м/с     %  </source>
        <translation>    м    гПа     °C     °C      °C    м/с    м/с   град   м/с   м/с     %  </translation>
    </message>
    <message>
        <source>Climat-temp telegramm</source>
        <translation>Телеграмма сlimat-temp</translation>
    </message>
    <message>
        <source>1. Saving</source>
        <translation>1. Сохранение</translation>
    </message>
    <message>
        <source>Configuration name</source>
        <translation>Название конфигурации</translation>
    </message>
    <message>
        <source>Add to export menu</source>
        <translation>Добавить в меню экспорта</translation>
    </message>
    <message>
        <source>Empty name</source>
        <translation>Пустое имя</translation>
    </message>
    <message>
        <source>JANUARY</source>
        <translation>ЯНВАРЬ</translation>
    </message>
    <message>
        <source>FEBRUARY</source>
        <translation>ФЕВРАЛЬ</translation>
    </message>
    <message>
        <source>MARCH</source>
        <translation>МАРТ</translation>
    </message>
    <message>
        <source>APRIL</source>
        <translation>АПРЕЛ</translation>
    </message>
    <message>
        <source>MAY</source>
        <translation>МАЙ</translation>
    </message>
    <message>
        <source>JUNE</source>
        <translation>ИЮНЬ</translation>
    </message>
    <message>
        <source>JULY</source>
        <translation>ИЮЛЬ</translation>
    </message>
    <message>
        <source>AUGUST</source>
        <translation>АВГУСТ</translation>
    </message>
    <message>
        <source>SEPTEMBER</source>
        <translation>СЕНТЯБРЬ</translation>
    </message>
    <message>
        <source>OCTOBER</source>
        <translation>ОКТЯБРЬ</translation>
    </message>
    <message>
        <source>NOVEMBER</source>
        <translation>НОЯБРЬ</translation>
    </message>
    <message>
        <source>DECEMBER</source>
        <translation>ДЕКАБРЬ</translation>
    </message>
    <message>
        <source>January</source>
        <translation>Января</translation>
    </message>
    <message>
        <source>February</source>
        <translation>Февраля</translation>
    </message>
    <message>
        <source>March</source>
        <translation>Марта</translation>
    </message>
    <message>
        <source>April</source>
        <translation>Апреля</translation>
    </message>
    <message>
        <source>May</source>
        <translation>Мая</translation>
    </message>
    <message>
        <source>June</source>
        <translation>Июня</translation>
    </message>
    <message>
        <source>July</source>
        <translation>Июля</translation>
    </message>
    <message>
        <source>August</source>
        <translation>Августа</translation>
    </message>
    <message>
        <source>September</source>
        <translation>Сентября</translation>
    </message>
    <message>
        <source>October</source>
        <translation>Октября</translation>
    </message>
    <message>
        <source>November</source>
        <translation>Ноября</translation>
    </message>
    <message>
        <source>December</source>
        <translation>Декабря</translation>
    </message>
</context>
<context>
    <name>formats::crossMeteoDataFile</name>
    <message>
        <source>Format configuration</source>
        <translation>Конфигурация формата</translation>
    </message>
    <message>
        <source>Formats</source>
        <translation>Форматы</translation>
    </message>
    <message>
        <source>Meteo Sounding Data File</source>
        <translation>Файл данных метеозондирования</translation>
    </message>
    <message>
        <source>Saving</source>
        <translation>Сохранение</translation>
    </message>
    <message>
        <source>Configuration name</source>
        <translation>Название конфигурации</translation>
    </message>
    <message>
        <source>Meteosounding data file</source>
        <translation>Файл данных радиозондирования</translation>
    </message>
    <message>
        <source>Minimize size on saving (but slower)</source>
        <translation>Уменьшать размер при сохранении (медленнее)</translation>
    </message>
</context>
<context>
    <name>formats::eolCrdFormat</name>
    <message>
        <source>EOL crd file format</source>
        <translation>Формат файла EOL crd</translation>
    </message>
    <message>
        <source>Format configuration</source>
        <translation>Конфигурация формата</translation>
    </message>
    <message>
        <source>Formats</source>
        <translation>Форматы</translation>
    </message>
    <message>
        <source>1. Saving</source>
        <translation>1. Сохранение</translation>
    </message>
    <message>
        <source>Configuration name</source>
        <translation>Название конфигурации</translation>
    </message>
    <message>
        <source>Add to export menu</source>
        <translation>Добавить в меню экспорта</translation>
    </message>
    <message>
        <source>EOL CRD file format</source>
        <translation>Формат файла EOL CRD</translation>
    </message>
    <message>
        <source>Export fly data to..</source>
        <translation>Выгружать данные полёта до...</translation>
    </message>
    <message>
        <source>To the last fly point</source>
        <translation>последней точки полёта</translation>
    </message>
    <message>
        <source>To the table end</source>
        <translation>конца таблицы</translation>
    </message>
</context>
<context>
    <name>formats::eolInfoFormat</name>
    <message>
        <source>EOL info file format</source>
        <translation>Формат файла EOL info</translation>
    </message>
    <message>
        <source>Format configuration</source>
        <translation>Конфигурация формата</translation>
    </message>
    <message>
        <source>Formats</source>
        <translation>Форматы</translation>
    </message>
    <message>
        <source>1. Saving</source>
        <translation>1. Сохранение</translation>
    </message>
    <message>
        <source>Configuration name</source>
        <translation>Название конфигурации</translation>
    </message>
    <message>
        <source>Add to export menu</source>
        <translation>Добавить в меню экспорта</translation>
    </message>
    <message>
        <source>EOL INFO file format</source>
        <translation>Формат файла EOL INFO</translation>
    </message>
</context>
<context>
    <name>formats::eolTuFormat</name>
    <message>
        <source>EOL tu file format</source>
        <translation>Формат файла EOL tu</translation>
    </message>
    <message>
        <source>Format configuration</source>
        <translation>Конфигурация формата</translation>
    </message>
    <message>
        <source>Formats</source>
        <translation>Форматы</translation>
    </message>
    <message>
        <source>1. Saving</source>
        <translation>1. Сохранение</translation>
    </message>
    <message>
        <source>Configuration name</source>
        <translation>Название конфигурации</translation>
    </message>
    <message>
        <source>Add to export menu</source>
        <translation>Добавить в меню экспорта</translation>
    </message>
    <message>
        <source>EOL TU file format</source>
        <translation>Формат файла EOL TU</translation>
    </message>
    <message>
        <source>Export fly data to..</source>
        <translation>Выгружать данные полёта до...</translation>
    </message>
    <message>
        <source>To the last fly point</source>
        <translation>последней точки полёта</translation>
    </message>
    <message>
        <source>To the table end</source>
        <translation>конца таблицы</translation>
    </message>
    <message>
        <source>Temperature type</source>
        <translation>Вид температуры</translation>
    </message>
    <message>
        <source>Filtered not corrected</source>
        <translation>Сглаженная, без поправок</translation>
    </message>
    <message>
        <source>Filtered, corrected</source>
        <translation>Сглаженная, с поправками</translation>
    </message>
    <message>
        <source>Not filtered not corrected</source>
        <translation>Несглаженная, без поправок</translation>
    </message>
    <message>
        <source>Not filtered, corrected</source>
        <translation>Несглаженная, с поправками</translation>
    </message>
</context>
<context>
    <name>formats::fm35FileFormat</name>
    <message>
        <source>Configs</source>
        <translation>Параметры</translation>
    </message>
    <message>
        <source>FM-35</source>
        <translation>FM-35</translation>
    </message>
    <message>
        <source>Format configuration</source>
        <translation>Конфигурация формата</translation>
    </message>
    <message>
        <source>Formats</source>
        <translation>Форматы</translation>
    </message>
    <message>
        <source>Maximal maxwind points count in section</source>
        <translation>Наибольшее число точек максимального ветра в разделе</translation>
    </message>
    <message>
        <source>Radiosonde type code [FM35-38] (0 - set by sonde type)</source>
        <translation>Код типа радиозонда [FM35-38] (0 — по типу зонда)</translation>
    </message>
    <message>
        <source>Telegramms</source>
        <translation>Телеграммы</translation>
    </message>
    <message>
        <source>1. Saving</source>
        <translation>1. Сохранение</translation>
    </message>
    <message>
        <source>Configuration name</source>
        <translation>Название конфигурации</translation>
    </message>
    <message>
        <source>Add to export menu</source>
        <translation>Добавить в меню экспорта</translation>
    </message>
    <message>
        <source>Edit...</source>
        <translation>Редактор</translation>
    </message>
    <message>
        <source>Head text</source>
        <translation>Текст заголовка</translation>
    </message>
    <message>
        <source>Tail text</source>
        <translation>Текст хвоста</translation>
    </message>
    <message>
        <source>2. Group A headers</source>
        <translation>2. Заголовки части A</translation>
    </message>
    <message>
        <source>3. Group B headers</source>
        <translation>3. Заголовки части B</translation>
    </message>
    <message>
        <source>4. Group C headers</source>
        <translation>4. Заголовки части C</translation>
    </message>
    <message>
        <source>5. Group D headers</source>
        <translation>5. Заголовки части D</translation>
    </message>
    <message>
        <source>6. Telegram headers</source>
        <translation>6. Заголовки телеграммы</translation>
    </message>
    <message>
        <source>Add \r\n after header/tail texts</source>
        <translation>Добавлять \r\n после текстов заголовка и хвоста</translation>
    </message>
    <message>
        <source>Defined by station config</source>
        <translation>По настройкам станции</translation>
    </message>
    <message>
        <source>FM-35 type</source>
        <translation>Вид телеграммы FM-35</translation>
    </message>
    <message>
        <source>Make AA part</source>
        <translation>Составлять часть AA</translation>
    </message>
    <message>
        <source>Make BB part</source>
        <translation>Составлять часть BB</translation>
    </message>
    <message>
        <source>Make CC part</source>
        <translation>Составлять часть CC</translation>
    </message>
    <message>
        <source>Make DD part</source>
        <translation>Составлять часть DD</translation>
    </message>
    <message>
        <source>TEMP</source>
        <translation>TEMP</translation>
    </message>
    <message>
        <source>TEMP DROP</source>
        <translation>TEMP DROP</translation>
    </message>
    <message>
        <source>TEMP MOBIL</source>
        <translation>TEMP MOBIL</translation>
    </message>
    <message>
        <source>TEMP SHIP</source>
        <translation>TEMP SHIP</translation>
    </message>
</context>
<context>
    <name>formats::formatConfigurations</name>
    <message>
        <source>default</source>
        <translation>по умолчанию</translation>
    </message>
</context>
<context>
    <name>formats::formatConfigurationsOptionsTableCtl</name>
    <message>
        <source>##</source>
        <translation>№</translation>
    </message>
    <message>
        <source>Add new configuration</source>
        <translation>Добавить конфигурацию</translation>
    </message>
    <message>
        <source>Configuration name</source>
        <translation>Название конфигурации</translation>
    </message>
    <message>
        <source>Delete configuration</source>
        <translation>Удалить конфигурацию</translation>
    </message>
    <message>
        <source>Edit configuration</source>
        <translation>Изменить конфигурацию</translation>
    </message>
    <message>
        <source>Move down</source>
        <translation>Переместить вниз</translation>
    </message>
    <message>
        <source>Move up</source>
        <translation>Переместить вверх</translation>
    </message>
</context>
<context>
    <name>formats::gLayerFileFormat</name>
    <message>
        <source>Configs</source>
        <translation>Параметры</translation>
    </message>
    <message>
        <source>Format configuration</source>
        <translation>Конфигурация формата</translation>
    </message>
    <message>
        <source>Formats</source>
        <translation>Форматы</translation>
    </message>
    <message>
        <source>Ground layer</source>
        <translation>Приземный слой</translation>
    </message>
    <message>
        <source>Telegramm header text</source>
        <translation>Текст заголовка телеграммы</translation>
    </message>
    <message>
        <source>Telegramms</source>
        <translation>Телеграммы</translation>
    </message>
    <message>
        <source>1. Saving</source>
        <translation>1. Сохранение</translation>
    </message>
    <message>
        <source>Configuration name</source>
        <translation>Название конфигурации</translation>
    </message>
    <message>
        <source>Add to export menu</source>
        <translation>Добавить в меню экспорта</translation>
    </message>
    <message>
        <source>2. Telegram headers</source>
        <translation>2. Заголовки телеграммы</translation>
    </message>
    <message>
        <source>Edit...</source>
        <translation>Редактор</translation>
    </message>
    <message>
        <source>Head text</source>
        <translation>Текст заголовка</translation>
    </message>
    <message>
        <source>Tail text</source>
        <translation>Текст хвоста</translation>
    </message>
    <message>
        <source>FM-35 file format</source>
        <translation>Формат FM-35</translation>
    </message>
</context>
<context>
    <name>formats::isoJournal</name>
    <message>
        <source>Format configuration</source>
        <translation>Конфигурация формата</translation>
    </message>
    <message>
        <source>Formats</source>
        <translation>Форматы</translation>
    </message>
    <message>
        <source>Isobars journal</source>
        <translation>Журнал изобар</translation>
    </message>
    <message>
        <source>1. Saving</source>
        <translation>1. Сохранение</translation>
    </message>
    <message>
        <source>Configuration name</source>
        <translation>Название конфигурации</translation>
    </message>
    <message>
        <source>Add to export menu</source>
        <translation>Добавить в меню экспорта</translation>
    </message>
    <message>
        <source>Template xlsx file</source>
        <translation>Файл шаблона xlsx</translation>
    </message>
    <message>
        <source>isobarsJournal.xlsx</source>
        <translation>isobarsJournal.xlsx</translation>
    </message>
</context>
<context>
    <name>formats::layerFileFormat</name>
    <message>
        <source>Configs</source>
        <translation>Параметры</translation>
    </message>
    <message>
        <source>Format configuration</source>
        <translation>Конфигурация формата</translation>
    </message>
    <message>
        <source>Formats</source>
        <translation>Форматы</translation>
    </message>
    <message>
        <source>Layer</source>
        <translation>Слой</translation>
    </message>
    <message>
        <source>Telegramm header text</source>
        <translation>Заголовок строк телеграммы</translation>
    </message>
    <message>
        <source>Telegramms</source>
        <translation>Телеграммы</translation>
    </message>
    <message>
        <source>LAYER</source>
        <translation>СЛОЙ</translation>
    </message>
    <message>
        <source>Layer coding format</source>
        <translation>Формат файла &quot;Слой</translation>
    </message>
    <message>
        <source>FM-35 file format</source>
        <translation>Формат FM-35</translation>
    </message>
    <message>
        <source>Use ///// group for not existed counts</source>
        <translation>Использовать группу ///// если нет данных в слое</translation>
    </message>
    <message>
        <source>Not enough data for building telegram</source>
        <translation>Недостаточно данных для построения телеграммы</translation>
    </message>
    <message>
        <source>Standart height 1.5km</source>
        <translation>Стандартная высота 1.5км</translation>
    </message>
    <message>
        <source>Standart height 3km</source>
        <translation>Стандартная высота 3км</translation>
    </message>
    <message>
        <source>Standart height 6km</source>
        <translation>Стандартная высота 6км</translation>
    </message>
    <message>
        <source>Standart height 12km</source>
        <translation>Стандартная высота 12км</translation>
    </message>
    <message>
        <source>Standart height 18km</source>
        <translation>Стандартная высота 18км</translation>
    </message>
    <message>
        <source>Standart height 24km</source>
        <translation>Стандартная высота 24км</translation>
    </message>
    <message>
        <source>Standart height 30km</source>
        <translation>Стандартная высота 30км</translation>
    </message>
    <message>
        <source>Telegramm start word</source>
        <translation>Идентификационная строка телеграммы</translation>
    </message>
    <message>
        <source>Synoptic station index</source>
        <translation>Синоптический индекс станции</translation>
    </message>
    <message>
        <source>Synoptic fly time</source>
        <translation>Время выпуска (метеосрок)</translation>
    </message>
    <message>
        <source>Wind data</source>
        <translation>Данные о ветре</translation>
    </message>
    <message>
        <source>Point number</source>
        <translation>Номер точки</translation>
    </message>
    <message>
        <source>Wind direction: %1°</source>
        <translation>Направление ветра: %1 °</translation>
    </message>
    <message>
        <source>Wind speed: %1m/s</source>
        <translation>Скорость ветра: %1 м/с</translation>
    </message>
    <message>
        <source>Wind speed: %1km/h</source>
        <translation>Скорость ветра: %1 км/ч</translation>
    </message>
    <message>
        <source>No wind data</source>
        <translation>Нет данных о ветре</translation>
    </message>
    <message>
        <source>1. Saving</source>
        <translation>1. Сохранение</translation>
    </message>
    <message>
        <source>Configuration name</source>
        <translation>Название конфигурации</translation>
    </message>
    <message>
        <source>Add to export menu</source>
        <translation>Добавить в меню экспорта</translation>
    </message>
    <message>
        <source>2. Telegram headers</source>
        <translation>2. Заголовки телеграммы</translation>
    </message>
    <message>
        <source>Edit...</source>
        <translation>Редактор</translation>
    </message>
    <message>
        <source>Head text</source>
        <translation>Текст заголовка</translation>
    </message>
    <message>
        <source>Tail text</source>
        <translation>Текст хвоста</translation>
    </message>
</context>
<context>
    <name>formats::meteo44</name>
    <message>
        <source>Configs</source>
        <translation>Параметры</translation>
    </message>
    <message>
        <source>Format configuration</source>
        <translation>Конфигурация формата</translation>
    </message>
    <message>
        <source>Formats</source>
        <translation>Форматы</translation>
    </message>
    <message>
        <source>Meteo</source>
        <translation>Метео</translation>
    </message>
    <message>
        <source>Meteo-44</source>
        <translation>Метео-44</translation>
    </message>
    <message>
        <source>Telegramm header text</source>
        <translation>Текст заголовка телеграммы</translation>
    </message>
    <message>
        <source>Telegramms</source>
        <translation>Телеграммы</translation>
    </message>
    <message>
        <source>2. Telegram headers</source>
        <translation>2. Заголовки телеграммы</translation>
    </message>
    <message>
        <source>Edit...</source>
        <translation>Редактор</translation>
    </message>
    <message>
        <source>Head text</source>
        <translation>Текст заголовка</translation>
    </message>
    <message>
        <source>Tail text</source>
        <translation>Текст хвоста</translation>
    </message>
</context>
<context>
    <name>formats::meteoActual</name>
    <message>
        <source>Configs</source>
        <translation>Параметры</translation>
    </message>
    <message>
        <source>Format configuration</source>
        <translation>Конфигурация формата</translation>
    </message>
    <message>
        <source>Formats</source>
        <translation>Форматы</translation>
    </message>
    <message>
        <source>Meteo</source>
        <translation>Метео</translation>
    </message>
    <message>
        <source>Meteo-actual</source>
        <translation>Метео-фактический</translation>
    </message>
    <message>
        <source>Meteoactual</source>
        <translation>Метео-фактический</translation>
    </message>
    <message>
        <source>Telegramm header text</source>
        <translation>Текст заголовка телеграммы</translation>
    </message>
    <message>
        <source>Telegramms</source>
        <translation>Телеграммы</translation>
    </message>
    <message>
        <source>2. Telegram headers</source>
        <translation>2. Заголовки телеграммы</translation>
    </message>
    <message>
        <source>Edit...</source>
        <translation>Редактор</translation>
    </message>
    <message>
        <source>Head text</source>
        <translation>Текст заголовка</translation>
    </message>
    <message>
        <source>Tail text</source>
        <translation>Текст хвоста</translation>
    </message>
</context>
<context>
    <name>formats::meteoAverage</name>
    <message>
        <source>Configs</source>
        <translation>Параметры</translation>
    </message>
    <message>
        <source>Format configuration</source>
        <translation>Конфигурация формата</translation>
    </message>
    <message>
        <source>Formats</source>
        <translation>Форматы</translation>
    </message>
    <message>
        <source>Meteo</source>
        <translation>Метео</translation>
    </message>
    <message>
        <source>Meteo-average</source>
        <translation>Метео-средний</translation>
    </message>
    <message>
        <source>Meteoaverage</source>
        <translation>Метео-средний</translation>
    </message>
    <message>
        <source>Telegramm header text</source>
        <translation>Текст заголовка телеграммы</translation>
    </message>
    <message>
        <source>Telegramms</source>
        <translation>Телеграммы</translation>
    </message>
    <message>
        <source>Weather station number</source>
        <translation>Номер метеостанции</translation>
    </message>
    <message>
        <source>2. Telegram headers</source>
        <translation>2. Заголовки телеграммы</translation>
    </message>
    <message>
        <source>Edit...</source>
        <translation>Редактор</translation>
    </message>
    <message>
        <source>Head text</source>
        <translation>Текст заголовка</translation>
    </message>
    <message>
        <source>Tail text</source>
        <translation>Текст хвоста</translation>
    </message>
    <message>
        <source>1. Saving</source>
        <translation>1. Сохранение</translation>
    </message>
    <message>
        <source>1 Day</source>
        <translation>1 сутки</translation>
    </message>
    <message>
        <source>2 Day</source>
        <translation>2 суток</translation>
    </message>
    <message>
        <source>3 Day</source>
        <translation>3 суток</translation>
    </message>
    <message>
        <source>4 Day</source>
        <translation>4 суток</translation>
    </message>
    <message>
        <source>5 Day</source>
        <translation>5 суток</translation>
    </message>
    <message>
        <source>7 Day</source>
        <translation>7 суток</translation>
    </message>
    <message>
        <source>10 Day</source>
        <translation>10 суток</translation>
    </message>
    <message>
        <source>Maximum age extrapolation source flyes</source>
        <translation>Наибольшая давность выпусков для экстраполяции</translation>
    </message>
    <message>
        <source>Use data extrapolation from previous launch</source>
        <translation>Экстраполировать данные предыдущего выпуска</translation>
    </message>
</context>
<context>
    <name>formats::meteoSound</name>
    <message>
        <source>Configs</source>
        <translation>Параметры</translation>
    </message>
    <message>
        <source>Format configuration</source>
        <translation>Конфигурация формата</translation>
    </message>
    <message>
        <source>Formats</source>
        <translation>Форматы</translation>
    </message>
    <message>
        <source>Meteo</source>
        <translation>Метео</translation>
    </message>
    <message>
        <source>Meteo-sound</source>
        <translation>Метео-звук</translation>
    </message>
    <message>
        <source>Meteosound</source>
        <translation>Метео-звук</translation>
    </message>
    <message>
        <source>Telegramm header text</source>
        <translation>Текст заголовка телеграммы</translation>
    </message>
    <message>
        <source>Telegramms</source>
        <translation>Телеграммы</translation>
    </message>
    <message>
        <source>2. Telegram headers</source>
        <translation>2. Заголовки телеграммы</translation>
    </message>
    <message>
        <source>Edit...</source>
        <translation>Редактор</translation>
    </message>
    <message>
        <source>Head text</source>
        <translation>Текст заголовка</translation>
    </message>
    <message>
        <source>Tail text</source>
        <translation>Текст хвоста</translation>
    </message>
</context>
<context>
    <name>formats::rawText</name>
    <message>
        <source>Format configuration</source>
        <translation>Конфигурация формата</translation>
    </message>
    <message>
        <source>Formats</source>
        <translation>Форматы</translation>
    </message>
    <message>
        <source>Raw in txt</source>
        <translation>Необработанные данные в текстовом виде</translation>
    </message>
    <message>
        <source>1. Saving</source>
        <translation>1. Сохранение</translation>
    </message>
    <message>
        <source>Configuration name</source>
        <translation>Название конфигурации</translation>
    </message>
    <message>
        <source>Add to export menu</source>
        <translation>Добавить в меню экспорта</translation>
    </message>
    <message>
        <source>RAW txt file format</source>
        <translation>Формат текстового файла RAW</translation>
    </message>
    <message>
        <source>Delimiter char</source>
        <translation>Разделитель</translation>
    </message>
    <message>
        <source>Comma</source>
        <translation>Запятая</translation>
    </message>
    <message>
        <source>Semicolon</source>
        <translation>Точка с запятой</translation>
    </message>
    <message>
        <source>Tab symbol</source>
        <translation>Табуляция</translation>
    </message>
    <message>
        <source>StationSynopticIndex:</source>
        <translation>СиноптическийИндексСтанции:</translation>
    </message>
    <message>
        <source>StationLongitude:</source>
        <translation>ДолготаСтанции:</translation>
    </message>
    <message>
        <source>StationLatitude:</source>
        <translation>ШиртораСтанции:</translation>
    </message>
    <message>
        <source>StationHeightAboveSeaLevel:</source>
        <translation>ВысотаСтартовойПлощадки:</translation>
    </message>
    <message>
        <source>OnGroundPressure:</source>
        <translation>ПриземноеДавление:</translation>
    </message>
    <message>
        <source>OnGroundWindDirection:</source>
        <translation>ПриземноеНаправлениеВетра:</translation>
    </message>
    <message>
        <source>OnGroundWindVelocity:</source>
        <translation>ПриземнаяСкоростьВетра:</translation>
    </message>
    <message>
        <source>NebulosityCode:</source>
        <translation>КодОблачности:</translation>
    </message>
    <message>
        <source>&lt;Start index&gt;</source>
        <translation>&lt;Начало данных выпуска&gt;</translation>
    </message>
    <message>
        <source>&lt;End index&gt;</source>
        <translation>&lt;Конец данных выпуска&gt;</translation>
    </message>
</context>
<context>
    <name>formats::stormFileFormat</name>
    <message>
        <source>Configs</source>
        <translation>Параметры</translation>
    </message>
    <message>
        <source>Format configuration</source>
        <translation>Конфигурация формата</translation>
    </message>
    <message>
        <source>Formats</source>
        <translation>Форматы</translation>
    </message>
    <message>
        <source>Maximal search height</source>
        <translation>Максимальная высота поиска</translation>
    </message>
    <message>
        <source>Storm</source>
        <translation>Шторм</translation>
    </message>
    <message>
        <source>Telegramm header text</source>
        <translation>Текст заголовка телеграммы</translation>
    </message>
    <message>
        <source>Telegramms</source>
        <translation>Телеграммы</translation>
    </message>
    <message>
        <source>Wind speed threshold (m/s)</source>
        <translation>Граница значения скорости ветра (м/с)</translation>
    </message>
    <message>
        <source>1. Saving</source>
        <translation>1. Сохранение</translation>
    </message>
    <message>
        <source>Configuration name</source>
        <translation>Название конфигурации</translation>
    </message>
    <message>
        <source>Add to export menu</source>
        <translation>Добавить в меню экспорта</translation>
    </message>
    <message>
        <source>2. Telegram headers</source>
        <translation>2. Заголовки телеграммы</translation>
    </message>
    <message>
        <source>Edit...</source>
        <translation>Редактор</translation>
    </message>
    <message>
        <source>Head text</source>
        <translation>Текст заголовка</translation>
    </message>
    <message>
        <source>Tail text</source>
        <translation>Текст хвоста</translation>
    </message>
    <message>
        <source>Storm file format</source>
        <translation>Телеграмма ШТОРМ</translation>
    </message>
    <message>
        <source>STORM</source>
        <translation>ШТОРМ</translation>
    </message>
    <message>
        <source>Storm telegramm</source>
        <translation>Теле</translation>
    </message>
    <message>
        <source>Conditions are not met</source>
        <translation>Значения ветра соответствующие условиям поиска не найдены</translation>
    </message>
    <message>
        <source>Not enough data for building telegramm</source>
        <translation>Недостаточно данных для построения телеграммы</translation>
    </message>
    <message>
        <source>Empty name</source>
        <translation>Пустое имя</translation>
    </message>
</context>
<context>
    <name>formats::tae16FileFormat</name>
    <message>
        <source>Format configuration</source>
        <translation>Конфигурация формата</translation>
    </message>
    <message>
        <source>Formats</source>
        <translation>Форматы</translation>
    </message>
    <message>
        <source>TAE-16</source>
        <translation>ТАЭ-16</translation>
    </message>
    <message>
        <source>Meteosounding data table tae-16</source>
        <translation>ТАБЛИЦА РЕЗУЛЬТАТОВ ЗОНДИРОВАНИЯ ТАЭ-16</translation>
    </message>
    <message>
        <source>Isobars</source>
        <translation>Изобарические поверхности</translation>
    </message>
    <message>
        <source>Ground layer</source>
        <translation>Приземный слой</translation>
    </message>
    <message>
        <source>Standart heights</source>
        <translation>Стандартные высоты</translation>
    </message>
    <message>
        <source>Temp specpoints</source>
        <translation>Особые точки температуры</translation>
    </message>
    <message>
        <source>Wind specpoints</source>
        <translation>Особые точки ветра</translation>
    </message>
    <message>
        <source>Tropopauses</source>
        <translation>Тропопаузы</translation>
    </message>
    <message>
        <source>Max winds</source>
        <translation>Максимальный ветер</translation>
    </message>
    <message>
        <source>Higher winds</source>
        <translation>Наибольший ветер</translation>
    </message>
    <message>
        <source>Station</source>
        <translation>Станция</translation>
    </message>
    <message>
        <source>Latitude:</source>
        <translation>Широта:</translation>
    </message>
    <message>
        <source>Longitude:</source>
        <translation>Долгота:</translation>
    </message>
    <message>
        <source>Date:</source>
        <translation>Дата:</translation>
    </message>
    <message>
        <source>Time:</source>
        <translation>Время:</translation>
    </message>
    <message>
        <source>Clouds code:</source>
        <translation>Код Облачности:</translation>
    </message>
    <message>
        <source>Average lift speed:</source>
        <translation>Средняя скорость подъема:</translation>
    </message>
    <message>
        <source>Meteo sonde:</source>
        <translation>Радиозонд:</translation>
    </message>
    <message>
        <source>N</source>
        <translation>С</translation>
    </message>
    <message>
        <source>S</source>
        <translation>Ю</translation>
    </message>
    <message>
        <source>E</source>
        <translation>В</translation>
    </message>
    <message>
        <source>W</source>
        <translation>З</translation>
    </message>
    <message>
        <source>1. Saving</source>
        <translation>1. Сохранение</translation>
    </message>
    <message>
        <source>TAE-16 file format</source>
        <translation>Формат файла TAE-16</translation>
    </message>
    <message>
        <source>Configuration name</source>
        <translation>Название конфигурации</translation>
    </message>
    <message>
        <source>Add to export menu</source>
        <translation>Добавить в меню экспорта</translation>
    </message>
    <message>
        <source>2. Telegram headers</source>
        <translation>2. Заголовки телеграммы</translation>
    </message>
    <message>
        <source>Edit...</source>
        <translation>Редактор</translation>
    </message>
    <message>
        <source>Head text</source>
        <translation>Текст заголовка</translation>
    </message>
    <message>
        <source>Tail text</source>
        <translation>Текст хвоста</translation>
    </message>
    <message>
        <source>Height (%1 m)</source>
        <translation>Высота: %1м</translation>
    </message>
    <message>
        <source>Pressure (%1 hPa)</source>
        <translation>Давление: %1 гПа</translation>
    </message>
    <message>
        <source>Temperature (%1 °C)</source>
        <translation>Температура: %1</translation>
    </message>
    <message>
        <source>No temperature data</source>
        <translation>Нет данных о температуре</translation>
    </message>
    <message>
        <source>Relative humidity (%1 %)</source>
        <translation>Относительная влажность: %1 %</translation>
    </message>
    <message>
        <source>No humidity data</source>
        <translation>Нет данных о влажности</translation>
    </message>
    <message>
        <source>Dew point deficiency (%1 °C)</source>
        <translation>Дефицит точки росы: %1 °C</translation>
    </message>
    <message>
        <source>No dew point deficiency data</source>
        <translation>Нет данных о дефиците точки росы</translation>
    </message>
    <message>
        <source>Wind direction (%1 °)</source>
        <translation>Направление ветра: %1 °</translation>
    </message>
    <message>
        <source>Wind speed (%1 m/s)</source>
        <translation>Скорость ветра: %1 м/с</translation>
    </message>
    <message>
        <source>No wind data</source>
        <translation>Нет данных о ветре</translation>
    </message>
    <message>
        <source>Ground layers</source>
        <translation>Приземный слой</translation>
    </message>
    <message>
        <source>Isobaric surface</source>
        <translation>Изобраическая поверхность</translation>
    </message>
    <message>
        <source>Isobaric surfaces</source>
        <translation>Изобраические поверхности</translation>
    </message>
    <message>
        <source>Temperature specpoint</source>
        <translation>Особая точка (температура)</translation>
    </message>
    <message>
        <source>Temperature specpoints</source>
        <translation>Особые точки температуры</translation>
    </message>
    <message>
        <source>Standart height</source>
        <translation>Стандартная высота</translation>
    </message>
    <message>
        <source>Humidity specpoint</source>
        <translation>Особая точка (влажность)</translation>
    </message>
    <message>
        <source>Humidity specpoints</source>
        <translation>Особые точки влажности</translation>
    </message>
    <message>
        <source>Wind speed specpoint</source>
        <translation>Особая точка (скорость ветра)</translation>
    </message>
    <message>
        <source>Wind speed specpoints</source>
        <translation>Особые точки скорости ветра</translation>
    </message>
    <message>
        <source>Wind direction specpoint</source>
        <translation>Особая точка (направление ветра)</translation>
    </message>
    <message>
        <source>Wind direction specpoints</source>
        <translation>Особые точки направления ветра</translation>
    </message>
    <message>
        <source>Tropopause</source>
        <translation>Тропопауза</translation>
    </message>
    <message>
        <source>Tropopause points</source>
        <translation>Точки тропопауз</translation>
    </message>
    <message>
        <source>Maximal wind</source>
        <translation>Максимальный ветер</translation>
    </message>
    <message>
        <source>Maximal wind points</source>
        <translation>Точки максимального ветра</translation>
    </message>
    <message>
        <source>Highest wind</source>
        <translation>Наибольший ветер</translation>
    </message>
    <message>
        <source>Highest wind points</source>
        <translation>Точки наибольшего ветра</translation>
    </message>
</context>
<context>
    <name>formats::tae3FileFormat</name>
    <message>
        <source>Format configuration</source>
        <translation>Конфигурация формата</translation>
    </message>
    <message>
        <source>Formats</source>
        <translation>Форматы</translation>
    </message>
    <message>
        <source>TAE-03</source>
        <translation>ТАЭ-03</translation>
    </message>
    <message>
        <source>1. Saving</source>
        <translation>1. Сохранение</translation>
    </message>
    <message>
        <source>Configuration name</source>
        <translation>Название конфигурации</translation>
    </message>
    <message>
        <source>Add to export menu</source>
        <translation>Добавить в меню экспорта</translation>
    </message>
    <message>
        <source>2. Telegram headers</source>
        <translation>2. Заголовки телеграммы</translation>
    </message>
    <message>
        <source>Edit...</source>
        <translation>Редактор</translation>
    </message>
    <message>
        <source>Head text</source>
        <translation>Текст заголовка</translation>
    </message>
    <message>
        <source>Tail text</source>
        <translation>Текст хвоста</translation>
    </message>
    <message>
        <source>TAE-03 file format</source>
        <translation>Формат файла TAE-03</translation>
    </message>
    <message>
        <source>Text coding scheme</source>
        <translation>Схема текстовой кодировки</translation>
    </message>
    <message>
        <source>Standart coding</source>
        <translation>Стандартное буквенное</translation>
    </message>
    <message>
        <source>Digital coding</source>
        <translation>Цифровое</translation>
    </message>
    <message>
        <source>Use temp gradient out</source>
        <translation>Выводить температурный градиент</translation>
    </message>
    <message>
        <source>Table header type</source>
        <translation>Тип заголовка таблицы</translation>
    </message>
    <message>
        <source>Standart header</source>
        <translation>Стандартный заголовок</translation>
    </message>
    <message>
        <source>Extended header</source>
        <translation>Расширенный заголовок</translation>
    </message>
    <message>
        <source>Pressure accuracy</source>
        <translation>Точность давления</translation>
    </message>
    <message>
        <source>0 digits after the decimal point</source>
        <translation>0 цифр после точки</translation>
    </message>
    <message>
        <source>1 digit after the decimal point</source>
        <translation>1 цифра после точки</translation>
    </message>
    <message>
        <source>2 digits after the decimal point</source>
        <translation>2 цифры после точки</translation>
    </message>
    <message>
        <source>TAE-03 table</source>
        <translation>Таблица TAE-03</translation>
    </message>
    <message>
        <source>Not enough data for building table</source>
        <translation>Недостаточно данных для формирования таблицы</translation>
    </message>
    <message>
        <source>Table description</source>
        <translation>Описание таблицы</translation>
    </message>
    <message>
        <source>Fly beginning time</source>
        <translation>Время начала выпуска</translation>
    </message>
    <message>
        <source>Fly finish time</source>
        <translation>Время завершения выпуска</translation>
    </message>
    <message>
        <source>Sun angle</source>
        <translation>Высота солнца</translation>
    </message>
    <message>
        <source>Synoptic station index</source>
        <translation>Синоптический индекс станции</translation>
    </message>
    <message>
        <source>Nebulocity code</source>
        <translation>Код наблюдаемой облачности</translation>
    </message>
    <message>
        <source>Surface temperature error value</source>
        <translation>Приземная ошибка температуры</translation>
    </message>
    <message>
        <source>Surface humidity error value</source>
        <translation>Приземная ошибка относительной влажности</translation>
    </message>
    <message>
        <source>Table headers</source>
        <translation>Заголовки таблицы</translation>
    </message>
    <message>
        <source>Station description</source>
        <translation>Описание станции</translation>
    </message>
    <message>
        <source>Station position, latitude</source>
        <translation>Позиция станции, широта</translation>
    </message>
    <message>
        <source>Station position, longitude</source>
        <translation>Позиция станции, долгота</translation>
    </message>
    <message>
        <source>Fly beginning date</source>
        <translation>Время начала полета</translation>
    </message>
    <message>
        <source>Average lifting speed</source>
        <translation>Средняя скорость подъема</translation>
    </message>
    <message>
        <source>Radiosonde type</source>
        <translation>Тип метеозонда</translation>
    </message>
    <message>
        <source>Splitter text</source>
        <translation>Текст разделитель</translation>
    </message>
    <message>
        <source>Table header, line 1</source>
        <translation>Заголовок таблицы (часть 1)</translation>
    </message>
    <message>
        <source>Table header, line 2</source>
        <translation>Заголовок таблицы (часть 2)</translation>
    </message>
    <message>
        <source>Last point (%1km)</source>
        <translation>Последний отсчет (%1км)</translation>
    </message>
    <message>
        <source>Tropopause (%1°C)</source>
        <translation>Тропопауза (%1°C)</translation>
    </message>
    <message>
        <source>Temp SP (%1°C)</source>
        <translation>Особая точка температуры (%1°C)</translation>
    </message>
    <message>
        <source>Humidity SP (%1%)</source>
        <translation>Особая точка отн. влажности (%1%)</translation>
    </message>
    <message>
        <source>Wind velocity SP (%1m/s)</source>
        <translation>Особая точка скорости ветра (%1 м/с)</translation>
    </message>
    <message>
        <source>Wind direction SP (%1m°)</source>
        <translation>Особая точка напр. ветра (%1°)</translation>
    </message>
    <message>
        <source>Surface data (%1m)</source>
        <translation>Данные поверхности (%1м)</translation>
    </message>
    <message>
        <source>Isobaric surface (%1hPa)</source>
        <translation>Изобрарическая поверхность (%1гПа)</translation>
    </message>
    <message>
        <source>Standard height (%1km)</source>
        <translation>Стандартная высота (%1км)</translation>
    </message>
</context>
<context>
    <name>formats::zmdfLegacyFormat</name>
    <message>
        <source>Format configuration</source>
        <translation>Конфигурация формата</translation>
    </message>
    <message>
        <source>Formats</source>
        <translation>Форматы</translation>
    </message>
    <message>
        <source>Z-Meteo Data File Legacy</source>
        <translation>Файл данных Z-Meteo (прежний)</translation>
    </message>
    <message>
        <source>Saving</source>
        <translation>Сохранение</translation>
    </message>
    <message>
        <source>Configuration name</source>
        <translation>Название конфигурации</translation>
    </message>
    <message>
        <source>Meteosounding data file</source>
        <translation>Файл данных радиозондирования</translation>
    </message>
</context>
<context>
    <name>hardware::zmBaseStationHardware</name>
    <message>
        <source>Compress data (high CPU usage)</source>
        <translation>Сжимать данные (большая нагрузка на процессор)</translation>
    </message>
    <message>
        <source>Delete log file if the sonde on hardware has not been launched</source>
        <translation>Удалять журнал, если зонд на этом оборудовании не выпущен</translation>
    </message>
    <message>
        <source>Edit...</source>
        <translation>Изменить...</translation>
    </message>
    <message>
        <source>Filename template</source>
        <translation>Шаблон имени файла</translation>
    </message>
    <message>
        <source>Hardware binary logging</source>
        <translation>Двоичный журнал оборудования</translation>
    </message>
    <message>
        <source>Store logs on disk (max Megabytes)</source>
        <translation>Хранить журналы на диске (не более, МБ)</translation>
    </message>
    <message>
        <source>Store logs on disk (max days)</source>
        <translation>Хранить журналы на диске (не более, дней)</translation>
    </message>
    <message>
        <source>Use hardware logging</source>
        <translation>Вести журнал оборудования</translation>
    </message>
    <message>
        <source>Components status watcher</source>
        <translation>Наблюдение за состоянием компонентов</translation>
    </message>
    <message>
        <source>Hardware set %1</source>
        <translation>Комплект оборудования %1</translation>
    </message>
</context>
<context>
    <name>kvApp::cfgNetworkSettings</name>
    <message>
        <source>HTTP proxy</source>
        <translation>HTTP-прокси</translation>
    </message>
    <message>
        <source>Network</source>
        <translation>Сеть</translation>
    </message>
    <message>
        <source>Network proxy type</source>
        <translation>Тип прокси-сервера</translation>
    </message>
    <message>
        <source>No proxy</source>
        <translation>Без прокси</translation>
    </message>
    <message>
        <source>Proxy account login</source>
        <translation>Имя пользователя прокси</translation>
    </message>
    <message>
        <source>Proxy account password</source>
        <translation>Пароль прокси</translation>
    </message>
    <message>
        <source>Proxy server hostname</source>
        <translation>Адрес прокси-сервера</translation>
    </message>
    <message>
        <source>Proxy server port</source>
        <translation>Порт прокси-сервера</translation>
    </message>
    <message>
        <source>SOCKS-5 proxy</source>
        <translation>Прокси SOCKS-5</translation>
    </message>
</context>
<context>
    <name>kvBaseTypes::flyCompletionCode</name>
    <message>
        <source>Balloon break</source>
        <translation>Разрыв оболочки</translation>
    </message>
    <message>
        <source>Balloon icing</source>
        <translation>Обледенение оболочки</translation>
    </message>
    <message>
        <source>Battery failure</source>
        <translation>Отказ батареи</translation>
    </message>
    <message>
        <source>Gas leakage or soaring balloon</source>
        <translation>Утечка газа или зависание оболочки</translation>
    </message>
    <message>
        <source>Ground equipment failure</source>
        <translation>Отказ наземного оборудования</translation>
    </message>
    <message>
        <source>Intensive packet loss</source>
        <translation>Большие потери пакетов</translation>
    </message>
    <message>
        <source>Interrupted by operator</source>
        <translation>Прервано оператором</translation>
    </message>
    <message>
        <source>Meteosonde failure</source>
        <translation>Отказ радиозонда</translation>
    </message>
    <message>
        <source>Other reason</source>
        <translation>Другая причина</translation>
    </message>
    <message>
        <source>Signal interference</source>
        <translation>Помехи сигналу</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Неизвестно</translation>
    </message>
    <message>
        <source>Weak signal or signal loss</source>
        <translation>Слабый сигнал или потеря сигнала</translation>
    </message>
</context>
<context>
    <name>weather::localIpWeather</name>
    <message>
        <source>Add data to local weather table</source>
        <translation>Добавлять данные в таблицу местной погоды</translation>
    </message>
    <message>
        <source>Basic</source>
        <translation>Основные</translation>
    </message>
    <message>
        <source>Local weather internet provider</source>
        <translation>Поставщик местной погоды в интернете</translation>
    </message>
    <message>
        <source>MET Norway</source>
        <translation>MET Norway</translation>
    </message>
    <message>
        <source>OpenWeatherMap</source>
        <translation>OpenWeatherMap</translation>
    </message>
    <message>
        <source>OpenWeatherMap API key</source>
        <translation>Ключ API OpenWeatherMap</translation>
    </message>
    <message>
        <source>Provider service</source>
        <translation>Служба поставщика</translation>
    </message>
</context>
<context>
    <name>zmDecoders::commonDecodersOptions</name>
    <message>
        <source>Decoders</source>
        <translation>Декодеры</translation>
    </message>
    <message>
        <source>Export regional data to telegramms</source>
        <translation>Выводить региональные данные в телеграммы</translation>
    </message>
    <message>
        <source>K1 coefficient</source>
        <translation>Коэффициент K1</translation>
    </message>
    <message>
        <source>K2 coefficient</source>
        <translation>Коэффициент K2</translation>
    </message>
    <message>
        <source>K3 coefficient</source>
        <translation>Коэффициент K3</translation>
    </message>
    <message>
        <source>Quilm-5QB2</source>
        <translation>Quilm-5QB2</translation>
    </message>
    <message>
        <source>Quilm-5QT</source>
        <translation>Quilm-5QT</translation>
    </message>
    <message>
        <source>Quilm-S7</source>
        <translation>Quilm-S7</translation>
    </message>
    <message>
        <source>Quilm-S7-NMEA</source>
        <translation>Quilm-S7-NMEA</translation>
    </message>
    <message>
        <source>Quilm-S8</source>
        <translation>Quilm-S8</translation>
    </message>
    <message>
        <source>Radiation correction formula coefficients</source>
        <translation>Коэффициенты формулы радиационной поправки</translation>
    </message>
    <message>
        <source>Regional data</source>
        <translation>Региональные данные</translation>
    </message>
</context>
<context>
    <name>simulator::simulatorBase</name>
    <message>
        <source>the file cannot be opened</source>
        <translation>файл не удаётся открыть</translation>
    </message>
    <message>
        <source>the file is shorter than 1024 bytes</source>
        <translation>файл короче 1024 байт</translation>
    </message>
    <message>
        <source>the record chain ends before the end of the file at byte %1</source>
        <translation>цепочка записей обрывается до конца файла на байте %1</translation>
    </message>
    <message>
        <source>loading was abandoned because the replay was closed</source>
        <translation>загрузка прервана, потому что воспроизведение закрыто</translation>
    </message>
    <message>
        <source>the body of the record at byte %1 does not inflate</source>
        <translation>тело записи на байте %1 не распаковывается</translation>
    </message>
    <message>
        <source>the inflate stream for the record at byte %1 could not be initialised</source>
        <translation>не удалось начать распаковку записи на байте %1</translation>
    </message>
    <message>
        <source>the record at byte %1 could not be read</source>
        <translation>запись на байте %1 не удалось прочитать</translation>
    </message>
    <message>
        <source>an unknown fault</source>
        <translation>неизвестная ошибка</translation>
    </message>
</context>
<context>
    <name>logGroup_t</name>
    <message>
        <source>5QT decoder</source>
        <translation>Декодер 5QT</translation>
    </message>
    <message>
        <source>Analog decoder</source>
        <translation>Аналоговый декодер</translation>
    </message>
    <message>
        <source>Application component base</source>
        <translation>Основа компонента приложения</translation>
    </message>
    <message>
        <source>Application components controller</source>
        <translation>Управление компонентами приложения</translation>
    </message>
    <message>
        <source>Application events</source>
        <translation>События приложения</translation>
    </message>
    <message>
        <source>Application instance</source>
        <translation>Экземпляр приложения</translation>
    </message>
    <message>
        <source>Application recovery controller</source>
        <translation>Управление восстановлением приложения</translation>
    </message>
    <message>
        <source>Application recovery saver</source>
        <translation>Сохранение данных восстановления</translation>
    </message>
    <message>
        <source>Archivator</source>
        <translation>Архиватор</translation>
    </message>
    <message>
        <source>Archive loader</source>
        <translation>Загрузка архива</translation>
    </message>
    <message>
        <source>Audio controller</source>
        <translation>Управление звуком</translation>
    </message>
    <message>
        <source>Audio object player</source>
        <translation>Проигрыватель звуковых объектов</translation>
    </message>
    <message>
        <source>Audio play source: stream</source>
        <translation>Источник звука: поток</translation>
    </message>
    <message>
        <source>Audio source: file</source>
        <translation>Источник звука: файл</translation>
    </message>
    <message>
        <source>BUFR file format</source>
        <translation>Формат файла BUFR</translation>
    </message>
    <message>
        <source>Base station hardware set</source>
        <translation>Оборудование базовой станции</translation>
    </message>
    <message>
        <source>Cache controller</source>
        <translation>Управление кэшем</translation>
    </message>
    <message>
        <source>Com port interface</source>
        <translation>Интерфейс COM-порта</translation>
    </message>
    <message>
        <source>Command line actions</source>
        <translation>Действия командной строки</translation>
    </message>
    <message>
        <source>Common decoder options</source>
        <translation>Общие настройки декодеров</translation>
    </message>
    <message>
        <source>Configuration edit dialog</source>
        <translation>Диалог правки конфигурации</translation>
    </message>
    <message>
        <source>Configuration file</source>
        <translation>Файл конфигурации</translation>
    </message>
    <message>
        <source>Configuration trees</source>
        <translation>Деревья конфигурации</translation>
    </message>
    <message>
        <source>Crash handler</source>
        <translation>Обработчик аварийного завершения</translation>
    </message>
    <message>
        <source>Critical faults</source>
        <translation>Критические сбои</translation>
    </message>
    <message>
        <source>Custom analog decoder</source>
        <translation>Настраиваемый аналоговый декодер</translation>
    </message>
    <message>
        <source>Custom analog decoder app component</source>
        <translation>Компонент: настраиваемый аналоговый декодер</translation>
    </message>
    <message>
        <source>Custom trigger</source>
        <translation>Пользовательский запуск</translation>
    </message>
    <message>
        <source>Display at start</source>
        <translation>Показ при запуске</translation>
    </message>
    <message>
        <source>Drawning widget</source>
        <translation>Виджет графиков</translation>
    </message>
    <message>
        <source>E-mail sender</source>
        <translation>Отправка электронной почты</translation>
    </message>
    <message>
        <source>EGM interpolator</source>
        <translation>Интерполятор EGM</translation>
    </message>
    <message>
        <source>Email object</source>
        <translation>Объект электронного письма</translation>
    </message>
    <message>
        <source>Extension entity</source>
        <translation>Расширение</translation>
    </message>
    <message>
        <source>Extensions manager</source>
        <translation>Управление расширениями</translation>
    </message>
    <message>
        <source>Extensions: collection iface</source>
        <translation>Расширения: интерфейс коллекции</translation>
    </message>
    <message>
        <source>Extensions: config descriptors</source>
        <translation>Расширения: описатели настроек</translation>
    </message>
    <message>
        <source>Extensions: decoders root obj</source>
        <translation>Расширения: корневой объект декодеров</translation>
    </message>
    <message>
        <source>Extensions: init obj</source>
        <translation>Расширения: объект инициализации</translation>
    </message>
    <message>
        <source>External api v1 connector app component</source>
        <translation>Компонент: подключение внешнего API v1</translation>
    </message>
    <message>
        <source>External telemetry decoder app component</source>
        <translation>Компонент: внешний декодер телеметрии</translation>
    </message>
    <message>
        <source>File formats</source>
        <translation>Форматы файлов</translation>
    </message>
    <message>
        <source>Formats registry</source>
        <translation>Реестр форматов</translation>
    </message>
    <message>
        <source>GEO math utilites</source>
        <translation>Геодезические вычисления</translation>
    </message>
    <message>
        <source>GUI start-up</source>
        <translation>Запуск интерфейса</translation>
    </message>
    <message>
        <source>HWBL simulator</source>
        <translation>Имитатор HWBL</translation>
    </message>
    <message>
        <source>Hardware log writer</source>
        <translation>Запись журнала оборудования</translation>
    </message>
    <message>
        <source>Indexed ground inversions</source>
        <translation>Индексированные приземные инверсии</translation>
    </message>
    <message>
        <source>Indexed specpoints (common)</source>
        <translation>Индексированные особые точки (общие)</translation>
    </message>
    <message>
        <source>Indexed specpoints (humidity)</source>
        <translation>Индексированные особые точки (влажность)</translation>
    </message>
    <message>
        <source>Indexed specpoints (speed)</source>
        <translation>Индексированные особые точки (скорость)</translation>
    </message>
    <message>
        <source>Indexed specpoints (temp)</source>
        <translation>Индексированные особые точки (температура)</translation>
    </message>
    <message>
        <source>Isobars journal</source>
        <translation>Журнал изобар</translation>
    </message>
    <message>
        <source>KM-MIC weather station</source>
        <translation>Метеостанция KM-MIC</translation>
    </message>
    <message>
        <source>LCP protocol packet manager</source>
        <translation>Пакеты протокола LCP</translation>
    </message>
    <message>
        <source>LCP protocol text log</source>
        <translation>Текстовый журнал протокола LCP</translation>
    </message>
    <message>
        <source>LibCurl downloader</source>
        <translation>Загрузка через LibCurl</translation>
    </message>
    <message>
        <source>Local weather data IP source</source>
        <translation>IP-источник местных метеоданных</translation>
    </message>
    <message>
        <source>Locator TCP client</source>
        <translation>TCP-клиент локатора</translation>
    </message>
    <message>
        <source>Locator network finder</source>
        <translation>Поиск локатора в сети</translation>
    </message>
    <message>
        <source>Log cleaner</source>
        <translation>Очистка журналов</translation>
    </message>
    <message>
        <source>Log files searcher</source>
        <translation>Поиск файлов журналов</translation>
    </message>
    <message>
        <source>Log report exporter</source>
        <translation>Выгрузка отчёта по журналам</translation>
    </message>
    <message>
        <source>Logs cleaner component</source>
        <translation>Компонент очистки журналов</translation>
    </message>
    <message>
        <source>Lua help dialog</source>
        <translation>Справка по Lua</translation>
    </message>
    <message>
        <source>Lua scripted file format component</source>
        <translation>Компонент: формат файла на Lua</translation>
    </message>
    <message>
        <source>MP3 audio decoder</source>
        <translation>Декодер звука MP3</translation>
    </message>
    <message>
        <source>Main app runcall</source>
        <translation>Главный цикл приложения</translation>
    </message>
    <message>
        <source>Main window</source>
        <translation>Главное окно</translation>
    </message>
    <message>
        <source>Mercator tiled map</source>
        <translation>Карта в проекции Меркатора</translation>
    </message>
    <message>
        <source>Message box</source>
        <translation>Окно сообщения</translation>
    </message>
    <message>
        <source>Meteo average file format</source>
        <translation>Формат файла осреднённых метеоданных</translation>
    </message>
    <message>
        <source>Meteo session controller</source>
        <translation>Управление метеосеансом</translation>
    </message>
    <message>
        <source>Meteo sounding data file</source>
        <translation>Файл данных зондирования</translation>
    </message>
    <message>
        <source>Monotonic time</source>
        <translation>Монотонное время</translation>
    </message>
    <message>
        <source>Monotonic time source</source>
        <translation>Источник монотонного времени</translation>
    </message>
    <message>
        <source>Notification element</source>
        <translation>Элемент уведомлений</translation>
    </message>
    <message>
        <source>Notify area</source>
        <translation>Область уведомлений</translation>
    </message>
    <message>
        <source>OVK s8</source>
        <translation>OVK s8</translation>
    </message>
    <message>
        <source>Options holder</source>
        <translation>Хранилище настроек</translation>
    </message>
    <message>
        <source>Options record</source>
        <translation>Запись настроек</translation>
    </message>
    <message>
        <source>Options set editor</source>
        <translation>Редактор набора настроек</translation>
    </message>
    <message>
        <source>Ostra BS ethernet hardware</source>
        <translation>Оборудование БС Ostra (Ethernet)</translation>
    </message>
    <message>
        <source>Ostra BS ethernet tuner channel</source>
        <translation>Канал приёмника БС Ostra (Ethernet)</translation>
    </message>
    <message>
        <source>Ostra BS network searcher</source>
        <translation>Поиск БС Ostra в сети</translation>
    </message>
    <message>
        <source>Ostra BS udp connector</source>
        <translation>UDP-подключение БС Ostra</translation>
    </message>
    <message>
        <source>Periodic reports trigger</source>
        <translation>Периодический запуск отчётов</translation>
    </message>
    <message>
        <source>QB2 decoder</source>
        <translation>Декодер QB2</translation>
    </message>
    <message>
        <source>Report runs</source>
        <translation>Выполнение отчётов</translation>
    </message>
    <message>
        <source>Report sequence</source>
        <translation>Последовательность отчёта</translation>
    </message>
    <message>
        <source>Reports controller</source>
        <translation>Управление отчётами</translation>
    </message>
    <message>
        <source>Reports step base</source>
        <translation>Основа шага отчёта</translation>
    </message>
    <message>
        <source>Reports trigger base</source>
        <translation>Основа запуска отчётов</translation>
    </message>
    <message>
        <source>S7 decoder</source>
        <translation>Декодер S7</translation>
    </message>
    <message>
        <source>S7-NMEA decoder</source>
        <translation>Декодер S7-NMEA</translation>
    </message>
    <message>
        <source>Script backstop</source>
        <translation>Предел застрявших скриптов</translation>
    </message>
    <message>
        <source>Script execution context</source>
        <translation>Контекст выполнения скриптов</translation>
    </message>
    <message>
        <source>State controller (flyup)</source>
        <translation>Управление состоянием (выпуск)</translation>
    </message>
    <message>
        <source>Sync event caller</source>
        <translation>Синхронный вызов событий</translation>
    </message>
    <message>
        <source>System com port app component</source>
        <translation>Компонент: системный COM-порт</translation>
    </message>
    <message>
        <source>Task instance</source>
        <translation>Экземпляр задачи</translation>
    </message>
    <message>
        <source>Tasks controller</source>
        <translation>Управление задачами</translation>
    </message>
    <message>
        <source>Telemetry data</source>
        <translation>Данные телеметрии</translation>
    </message>
    <message>
        <source>Telemetry data attributes</source>
        <translation>Атрибуты данных телеметрии</translation>
    </message>
    <message>
        <source>Telemetry handler (Heights)</source>
        <translation>Обработка телеметрии (высоты)</translation>
    </message>
    <message>
        <source>Telemetry handler (WGS calculator)</source>
        <translation>Обработка телеметрии (расчёт WGS)</translation>
    </message>
    <message>
        <source>Telemetry handler (fly time)</source>
        <translation>Обработка телеметрии (время полёта)</translation>
    </message>
    <message>
        <source>Telemetry handler (humidity filtering)</source>
        <translation>Обработка телеметрии (фильтрация влажности)</translation>
    </message>
    <message>
        <source>Telemetry handler (pressure)</source>
        <translation>Обработка телеметрии (давление)</translation>
    </message>
    <message>
        <source>Telemetry handler (radiation correction)</source>
        <translation>Обработка телеметрии (радиационная поправка)</translation>
    </message>
    <message>
        <source>Telemetry handler (temperature filtering)</source>
        <translation>Обработка телеметрии (фильтрация температуры)</translation>
    </message>
    <message>
        <source>Telemetry handler (wind speed)</source>
        <translation>Обработка телеметрии (скорость ветра)</translation>
    </message>
    <message>
        <source>Telemetry handler: coords filter</source>
        <translation>Обработка телеметрии: фильтр координат</translation>
    </message>
    <message>
        <source>Telemetry preocessing manager</source>
        <translation>Управление обработкой телеметрии</translation>
    </message>
    <message>
        <source>Tesseline locator hardware</source>
        <translation>Оборудование локатора Tesseline</translation>
    </message>
    <message>
        <source>Tool-tip</source>
        <translation>Всплывающая подсказка</translation>
    </message>
    <message>
        <source>Tuner base</source>
        <translation>Основа приёмника</translation>
    </message>
    <message>
        <source>Weather forecast</source>
        <translation>Прогноз погоды</translation>
    </message>
    <message>
        <source>ZMDF file format</source>
        <translation>Формат файла ZMDF</translation>
    </message>
</context>
<context>
    <name>kv::commandLineActions</name>
    <message>
        <source>Command line action</source>
        <translation>Действие командной строки</translation>
    </message>
</context>
<context>
    <name>simulator::streamWriter</name>
    <message>
        <source>Hardware log writer</source>
        <translation>Запись журнала оборудования</translation>
    </message>
</context>
<context>
    <name>simulator::zmslSimulator</name>
    <message>
        <source>ZMSL simulator</source>
        <translation>Имитатор ZMSL</translation>
    </message>
</context>
<context>
    <name>simulator::hwblSimulator</name>
    <message>
        <source>HWBL simulator</source>
        <translation>Имитатор HWBL</translation>
    </message>
</context>
<context>
    <name>zmDecoders::TelemetryDecoder5QB2</name>
    <message>
        <source>5QB2 telemetry decoder</source>
        <translation>Декодер телеметрии 5QB2</translation>
    </message>
</context>
<context>
    <name>zmDecoders::decCustomAnalog</name>
    <message>
        <source>Custom analog telemetry decoder</source>
        <translation>Декодер телеметрии: настраиваемый аналоговый</translation>
    </message>
</context>
<context>
    <name>zmDecoders::ovk5QT::TelemetryDecoder5QT</name>
    <message>
        <source>OVK-5QT telemetry decoder</source>
        <translation>Декодер телеметрии OVK-5QT</translation>
    </message>
</context>
<context>
    <name>zmDecoders::ovkS7::TelemetryDecoderS7</name>
    <message>
        <source>OVK-S7 telemetry decoder</source>
        <translation>Декодер телеметрии OVK-S7</translation>
    </message>
</context>
<context>
    <name>zmDecoders::ovkS7N::TelemetryDecoderS7Nmea</name>
    <message>
        <source>OVK-S7-NMEA telemetry decoder</source>
        <translation>Декодер телеметрии OVK-S7-NMEA</translation>
    </message>
</context>
<context>
    <name>zmDecoders::ovkS8::TelemetryDecoderS8</name>
    <message>
        <source>OVK-S8 telemetry decoder</source>
        <translation>Декодер телеметрии OVK-S8</translation>
    </message>
</context>
<context>
    <name>reports::stepsFactoryCtl</name>
    <message>
        <source>Add target path</source>
        <translation>Добавить путь назначения</translation>
    </message>
    <message>
        <source>Add E-Mail</source>
        <translation>Добавить E-Mail</translation>
    </message>
    <message>
        <source>Add data to target</source>
        <translation>Добавить данные в назначение</translation>
    </message>
    <message>
        <source>Complete target</source>
        <translation>Завершить назначение</translation>
    </message>
</context>
<context>
    <name>reports::triggersFactoryCtl</name>
    <message>
        <source>On height reached</source>
        <translation>По достижении высоты</translation>
    </message>
    <message>
        <source>Periodic trigger</source>
        <translation>Периодический запуск</translation>
    </message>
    <message>
        <source>Event-based trigger</source>
        <translation>Запуск по событию</translation>
    </message>
    <message>
        <source>Custom trigger</source>
        <translation>Пользовательский запуск</translation>
    </message>
</context>
<context>
    <name>meteoSession::telemetryDataClass</name>
    <message>
        <source>Adding counter</source>
        <translation>Счётчик добавления</translation>
    </message>
    <message>
        <source>Angle in degrees</source>
        <translation>Угол в градусах</translation>
    </message>
    <message>
        <source>Angle in degrees no-filt</source>
        <translation>Угол в градусах без фильтра</translation>
    </message>
    <message>
        <source>Angle in radians</source>
        <translation>Угол в радианах</translation>
    </message>
    <message>
        <source>Angle in radians no-filt</source>
        <translation>Угол в радианах без фильтра</translation>
    </message>
    <message>
        <source>Angle projection east in radians</source>
        <translation>Проекция угла на восток в радианах</translation>
    </message>
    <message>
        <source>Angle projection east in radians no-filt</source>
        <translation>Проекция угла на восток в радианах без фильтра</translation>
    </message>
    <message>
        <source>Angle projection north in radians</source>
        <translation>Проекция угла на север в радианах</translation>
    </message>
    <message>
        <source>Angle projection north in radians no-filt</source>
        <translation>Проекция угла на север в радианах без фильтра</translation>
    </message>
    <message>
        <source>Azimuth</source>
        <translation>Азимут</translation>
    </message>
    <message>
        <source>Data fifo load</source>
        <translation>Загрузка буфера данных</translation>
    </message>
    <message>
        <source>Dew point</source>
        <translation>Точка росы</translation>
    </message>
    <message>
        <source>Dew point no-filt</source>
        <translation>Точка росы без фильтра</translation>
    </message>
    <message>
        <source>Downrange</source>
        <translation>Дальность</translation>
    </message>
    <message>
        <source>Ecef position X</source>
        <translation>Позиция ECEF X</translation>
    </message>
    <message>
        <source>Ecef position X no-filt</source>
        <translation>Позиция ECEF X без фильтра</translation>
    </message>
    <message>
        <source>Ecef position Y</source>
        <translation>Позиция ECEF Y</translation>
    </message>
    <message>
        <source>Ecef position Y no-filt</source>
        <translation>Позиция ECEF Y без фильтра</translation>
    </message>
    <message>
        <source>Ecef position Z</source>
        <translation>Позиция ECEF Z</translation>
    </message>
    <message>
        <source>Ecef position Z no-filt</source>
        <translation>Позиция ECEF Z без фильтра</translation>
    </message>
    <message>
        <source>Ecef speed X no-filt</source>
        <translation>Скорость ECEF X без фильтра</translation>
    </message>
    <message>
        <source>Ecef speed Y no-filt</source>
        <translation>Скорость ECEF Y без фильтра</translation>
    </message>
    <message>
        <source>Ecef speed Z no-filt</source>
        <translation>Скорость ECEF Z без фильтра</translation>
    </message>
    <message>
        <source>Elevation</source>
        <translation>Угол места</translation>
    </message>
    <message>
        <source>Extended info type</source>
        <translation>Тип расширенных данных</translation>
    </message>
    <message>
        <source>Extended info value</source>
        <translation>Значение расширенных данных</translation>
    </message>
    <message>
        <source>Flytime seconds</source>
        <translation>Время полёта, с</translation>
    </message>
    <message>
        <source>Grad humi</source>
        <translation>Градиент влажности</translation>
    </message>
    <message>
        <source>Grad temp</source>
        <translation>Градиент температуры</translation>
    </message>
    <message>
        <source>Height (Corrected)</source>
        <translation>Высота (скорректированная)</translation>
    </message>
    <message>
        <source>Height (Corrected) no-filt</source>
        <translation>Высота (скорректированная) без фильтра</translation>
    </message>
    <message>
        <source>Heopotential height</source>
        <translation>Геопотенциальная высота</translation>
    </message>
    <message>
        <source>Heopotential height no-filt</source>
        <translation>Геопотенциальная высота без фильтра</translation>
    </message>
    <message>
        <source>Humidity no-filt</source>
        <translation>Влажность без фильтра</translation>
    </message>
    <message>
        <source>Humidity-2</source>
        <translation>Влажность-2</translation>
    </message>
    <message>
        <source>Latitude</source>
        <translation>Широта</translation>
    </message>
    <message>
        <source>Latitude no-filt</source>
        <translation>Широта без фильтра</translation>
    </message>
    <message>
        <source>Longitude</source>
        <translation>Долгота</translation>
    </message>
    <message>
        <source>Longitude no-filt</source>
        <translation>Долгота без фильтра</translation>
    </message>
    <message>
        <source>Navi precision XZ</source>
        <translation>Точность навигации XZ</translation>
    </message>
    <message>
        <source>Navi precision Y</source>
        <translation>Точность навигации Y</translation>
    </message>
    <message>
        <source>Origin flags </source>
        <translation>Флаги источника</translation>
    </message>
    <message>
        <source>Plain angle</source>
        <translation>Плоский угол</translation>
    </message>
    <message>
        <source>Plain angle no-filt</source>
        <translation>Плоский угол без фильтра</translation>
    </message>
    <message>
        <source>Plain angle offset</source>
        <translation>Смещение плоского угла</translation>
    </message>
    <message>
        <source>Plain angle offset no-filt</source>
        <translation>Смещение плоского угла без фильтра</translation>
    </message>
    <message>
        <source>Pressure calculated</source>
        <translation>Давление расчётное</translation>
    </message>
    <message>
        <source>Pressure measured</source>
        <translation>Давление измеренное</translation>
    </message>
    <message>
        <source>Recalculation flag</source>
        <translation>Флаг пересчёта</translation>
    </message>
    <message>
        <source>Reference time</source>
        <translation>Опорное время</translation>
    </message>
    <message>
        <source>Rel humidity</source>
        <translation>Относительная влажность</translation>
    </message>
    <message>
        <source>Sat count group 1</source>
        <translation>Число спутников, группа 1</translation>
    </message>
    <message>
        <source>Sat count group 2</source>
        <translation>Число спутников, группа 2</translation>
    </message>
    <message>
        <source>Sat type group 1</source>
        <translation>Тип спутников, группа 1</translation>
    </message>
    <message>
        <source>Sat type group 2</source>
        <translation>Тип спутников, группа 2</translation>
    </message>
    <message>
        <source>Signal quality</source>
        <translation>Качество сигнала</translation>
    </message>
    <message>
        <source>Source name</source>
        <translation>Имя источника</translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>Скорость</translation>
    </message>
    <message>
        <source>Speed no-filt</source>
        <translation>Скорость без фильтра</translation>
    </message>
    <message>
        <source>System time</source>
        <translation>Системное время</translation>
    </message>
    <message>
        <source>Temp</source>
        <translation>Температура</translation>
    </message>
    <message>
        <source>Temp no rad corr</source>
        <translation>Температура без радиационной поправки</translation>
    </message>
    <message>
        <source>Temp no rad corr no-filt</source>
        <translation>Температура без радиационной поправки без фильтра</translation>
    </message>
    <message>
        <source>Temp no-filt</source>
        <translation>Температура без фильтра</translation>
    </message>
    <message>
        <source>Temperature</source>
        <translation>Температура</translation>
    </message>
    <message>
        <source>Tuner RSSI (dbm)</source>
        <translation>Уровень сигнала приёмника (дБм)</translation>
    </message>
    <message>
        <source>Tuner frequency</source>
        <translation>Частота приёмника</translation>
    </message>
    <message>
        <source>Vertical velocity</source>
        <translation>Вертикальная скорость</translation>
    </message>
    <message>
        <source>Vertical velocity no-filt</source>
        <translation>Вертикальная скорость без фильтра</translation>
    </message>
    <message>
        <source>WGS-84 Altitude</source>
        <translation>Высота WGS-84</translation>
    </message>
    <message>
        <source>WGS-84 Altitude no-filt</source>
        <translation>Высота WGS-84 без фильтра</translation>
    </message>
</context>
<context>
    <name>kvApp::formatStrings</name>
    <message>
        <source>Software info</source>
        <translation>Сведения о программе</translation>
    </message>
    <message>
        <source>Software name</source>
        <translation>Название программы</translation>
    </message>
    <message>
        <source>Software version</source>
        <translation>Версия программы</translation>
    </message>
    <message>
        <source>Software build platform</source>
        <translation>Платформа сборки программы</translation>
    </message>
    <message>
        <source>Hardware info</source>
        <translation>Сведения о комплекте оборудования</translation>
    </message>
    <message>
        <source>Hardware set index</source>
        <translation>Номер комплекта оборудования</translation>
    </message>
    <message>
        <source>Fly-out time</source>
        <translation>Время выпуска</translation>
    </message>
    <message>
        <source>Meteorogical fly-out time</source>
        <translation>Метеорологический срок выпуска</translation>
    </message>
    <message>
        <source>Current time</source>
        <translation>Текущее время</translation>
    </message>
    <message>
        <source>Day number</source>
        <translation>День месяца</translation>
    </message>
    <message>
        <source>Month number</source>
        <translation>Номер месяца</translation>
    </message>
    <message>
        <source>Year number</source>
        <translation>Год</translation>
    </message>
    <message>
        <source>Year number (4 digits)</source>
        <translation>Год (4 цифры)</translation>
    </message>
    <message>
        <source>Hour</source>
        <translation>Час</translation>
    </message>
    <message>
        <source>Minutes</source>
        <translation>Минуты</translation>
    </message>
    <message>
        <source>Seconds</source>
        <translation>Секунды</translation>
    </message>
    <message>
        <source>File format info</source>
        <translation>Сведения о формате файла</translation>
    </message>
    <message>
        <source>Format extension</source>
        <translation>Расширение файла формата</translation>
    </message>
    <message>
        <source>Wrong parameter</source>
        <translation>Неверный параметр</translation>
    </message>
    <message>
        <source>Empty hardware</source>
        <translation>Не задан комплект оборудования</translation>
    </message>
    <message>
        <source>Format identification error</source>
        <translation>Ошибка определения формата</translation>
    </message>
</context>
<context>
    <name>formats::meteo::meteoFormatCommonConfigs</name>
    <message>
        <source>1. Saving</source>
        <translation>1. Сохранение</translation>
    </message>
    <message>
        <source>Configuration name</source>
        <translation>Название конфигурации</translation>
    </message>
    <message>
        <source>Add to export menu</source>
        <translation>Добавить в меню экспорта</translation>
    </message>
    <message>
        <source>Type of reference height</source>
        <translation>Высота отсчёта</translation>
    </message>
    <message>
        <source>Station height</source>
        <translation>Высота станции</translation>
    </message>
    <message>
        <source>Antenna height</source>
        <translation>Высота антенны</translation>
    </message>
    <message>
        <source>Launchpad height</source>
        <translation>Высота стартовой площадки</translation>
    </message>
    <message>
        <source>Surface data height</source>
        <translation>Высота приземных данных</translation>
    </message>
    <message>
        <source>Type of sonding time</source>
        <translation>Время зондирования</translation>
    </message>
    <message>
        <source>Release time</source>
        <translation>Время выпуска</translation>
    </message>
    <message>
        <source>Completion time</source>
        <translation>Время завершения</translation>
    </message>
    <message>
        <source>Weather station number (or -1)</source>
        <translation>Номер метеостанции (или -1)</translation>
    </message>
</context>
<context>
    <name>luasf::luaScriptedFormat</name>
    <message>
        <source>Basic</source>
        <translation>Основные</translation>
    </message>
    <message>
        <source>Configuration name</source>
        <translation>Название конфигурации</translation>
    </message>
    <message>
        <source>Add to export menu</source>
        <translation>Добавить в меню экспорта</translation>
    </message>
    <message>
        <source>Lua scripted file format</source>
        <translation>Формат файла на языке Lua</translation>
    </message>
</context>
<context>
    <name>reports::reportSequence</name>
    <message>
        <source>1. Report</source>
        <translation>1. Отчёт</translation>
    </message>
    <message>
        <source>2. Elements</source>
        <translation>2. Шаги</translation>
    </message>
    <message>
        <source>3. Triggering</source>
        <translation>3. Запуск</translation>
    </message>
    <message>
        <source>Report sequence name</source>
        <translation>Название последовательности</translation>
    </message>
    <message>
        <source>Lock telemetry before reporting</source>
        <translation>Блокировать телеметрию перед отчётом</translation>
    </message>
    <message>
        <source>Archivate data before start report</source>
        <translation>Архивировать данные перед отчётом</translation>
    </message>
    <message>
        <source>Remove extra specpoints before data locking</source>
        <translation>Удалять лишние особые точки перед блокировкой данных</translation>
    </message>
    <message>
        <source>It is a preliminary report</source>
        <translation>Предварительный отчёт</translation>
    </message>
    <message>
        <source>Use notifies on auto mode</source>
        <translation>Уведомлять при автоматическом запуске</translation>
    </message>
    <message>
        <source>Sequence steps</source>
        <translation>Шаги последовательности</translation>
    </message>
    <message>
        <source>Element type</source>
        <translation>Тип шага</translation>
    </message>
    <message>
        <source>Sequence step description</source>
        <translation>Описание шага</translation>
    </message>
    <message>
        <source>Automatic launch triggers</source>
        <translation>Триггеры автоматического запуска</translation>
    </message>
    <message>
        <source>Trigger type</source>
        <translation>Тип триггера</translation>
    </message>
    <message>
        <source>Trigger description</source>
        <translation>Описание триггера</translation>
    </message>
</context>
<context>
    <name>reports::stepBase</name>
    <message>
        <source>Basic</source>
        <translation>Основные</translation>
    </message>
    <message>
        <source>Sequence step description</source>
        <translation>Описание шага</translation>
    </message>
    <message>
        <source>Target initialization error</source>
        <translation>Ошибка подготовки назначения</translation>
    </message>
</context>
<context>
    <name>reports::stepAddEmail</name>
    <message>
        <source>Basic</source>
        <translation>Основные</translation>
    </message>
    <message>
        <source>Add data to e-mail as attachment</source>
        <translation>Прикладывать данные к письму вложением</translation>
    </message>
    <message>
        <source>Add data to e-mail body</source>
        <translation>Вставлять данные в текст письма</translation>
    </message>
    <message>
        <source>E-Mail profile</source>
        <translation>Профиль электронной почты</translation>
    </message>
    <message>
        <source>E-Mail recepients</source>
        <translation>Получатели письма</translation>
    </message>
    <message>
        <source>E-Mail text</source>
        <translation>Текст письма</translation>
    </message>
    <message>
        <source>EMail end text</source>
        <translation>Текст в конце письма</translation>
    </message>
    <message>
        <source>EMail start text</source>
        <translation>Текст в начале письма</translation>
    </message>
    <message>
        <source>EMail subject</source>
        <translation>Тема письма</translation>
    </message>
    <message>
        <source>Edit...</source>
        <translation>Изменить...</translation>
    </message>
    <message>
        <source>Make new e-mail for each data</source>
        <translation>Отдельное письмо для каждых данных</translation>
    </message>
    <message>
        <source>Recipients</source>
        <translation>Получатели</translation>
    </message>
    <message>
        <source>Report EMail</source>
        <translation>Отчёт по электронной почте</translation>
    </message>
    <message>
        <source>Text tables/telegramms encoding</source>
        <translation>Кодировка текстовых таблиц и телеграмм</translation>
    </message>
</context>
<context>
    <name>reports::stepAddTargetPath</name>
    <message>
        <source>Basic</source>
        <translation>Основные</translation>
    </message>
    <message>
        <source>Path for exporting report data</source>
        <translation>Папка для данных отчёта</translation>
    </message>
    <message>
        <source>Select path...</source>
        <translation>Выбрать путь...</translation>
    </message>
    <message>
        <source>Text tables/telegramms encoding</source>
        <translation>Кодировка текстовых таблиц и телеграмм</translation>
    </message>
</context>
<context>
    <name>reports::stepCompleteTarget</name>
    <message>
        <source>Basic</source>
        <translation>Основные</translation>
    </message>
    <message>
        <source>Target to close</source>
        <translation>Завершаемое назначение</translation>
    </message>
</context>
<context>
    <name>reports::triggerBase</name>
    <message>
        <source>Basic</source>
        <translation>Основные</translation>
    </message>
    <message>
        <source>Sequence trigger description</source>
        <translation>Описание триггера</translation>
    </message>
    <message>
        <source>Meteo-session</source>
        <translation>Метеосессия</translation>
    </message>
    <message>
        <source>Any meteo-session</source>
        <translation>Любая метеосессия</translation>
    </message>
    <message>
        <source>Operator confirmation</source>
        <translation>Подтверждение оператором</translation>
    </message>
    <message>
        <source>Use operator confirmation</source>
        <translation>Запрашивать подтверждение оператора</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Нет</translation>
    </message>
    <message>
        <source>Yes by default</source>
        <translation>По умолчанию «Да»</translation>
    </message>
    <message>
        <source>No by default</source>
        <translation>По умолчанию «Нет»</translation>
    </message>
    <message>
        <source>Confirmation timeout (sec)</source>
        <translation>Время ожидания подтверждения (с)</translation>
    </message>
    <message>
        <source>Confirmation text</source>
        <translation>Текст запроса подтверждения</translation>
    </message>
    <message>
        <source>&lt;trigger&gt;</source>
        <translation>&lt;триггер&gt;</translation>
    </message>
    <message>
        <source>Execute report ?</source>
        <translation>Выполнить отчёт?</translation>
    </message>
</context>
<context>
    <name>reports::triggerCustom</name>
    <message>
        <source>Basic</source>
        <translation>Основные</translation>
    </message>
    <message>
        <source>Field type</source>
        <translation>Поле</translation>
    </message>
    <message>
        <source>Equation type</source>
        <translation>Условие</translation>
    </message>
    <message>
        <source>Comparing value</source>
        <translation>Значение для сравнения</translation>
    </message>
    <message>
        <source>!=</source>
        <translation>!=</translation>
    </message>
    <message>
        <source>&lt;=</source>
        <translation>&lt;=</translation>
    </message>
    <message>
        <source>==</source>
        <translation>==</translation>
    </message>
    <message>
        <source>=&gt;</source>
        <translation>=&gt;</translation>
    </message>
    <message>
        <source>No field chosen</source>
        <translation>Поле не выбрано</translation>
    </message>
</context>
<context>
    <name>reports::triggerEventBased</name>
    <message>
        <source>Basic</source>
        <translation>Основные</translation>
    </message>
    <message>
        <source>Value type</source>
        <translation>Событие</translation>
    </message>
    <message>
        <source>On fly completed</source>
        <translation>По завершении полёта</translation>
    </message>
    <message>
        <source>On telemetry data collected</source>
        <translation>По завершении приёма телеметрии</translation>
    </message>
</context>
<context>
    <name>reports::triggerOnHeightReached</name>
    <message>
        <source>Basic</source>
        <translation>Основные</translation>
    </message>
    <message>
        <source>Value type</source>
        <translation>Величина</translation>
    </message>
    <message>
        <source>Pressure (hPa)</source>
        <translation>Давление (гПа)</translation>
    </message>
    <message>
        <source>Geopotential height (m)</source>
        <translation>Геопотенциальная высота (м)</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Значение</translation>
    </message>
    <message>
        <source>Period (sec)</source>
        <translation>Период (с)</translation>
    </message>
    <message>
        <source>Only in flying state</source>
        <translation>Только во время полёта</translation>
    </message>
</context>
<context>
    <name>formats::climatBasic</name>
    <message>
        <source>Unable to load file table:</source>
        <translation>Не удалось загрузить таблицу файла:</translation>
    </message>
    <message>
        <source>Not all data loaded yet:</source>
        <translation>Ещё не все данные загружены:</translation>
    </message>
</context>
<context>
    <name>users::userControl</name>
    <message>
        <source>Access denied!!!</source>
        <translation>Доступ запрещён!</translation>
    </message>
    <message>
        <source>No administrators found!!!</source>
        <translation>Не найдено ни одного администратора!</translation>
    </message>
    <message>
        <source>Can not administrate users</source>
        <translation>Нет прав на управление пользователями</translation>
    </message>
    <message>
        <source>User list is empty</source>
        <translation>Список пользователей пуст</translation>
    </message>
</context>
<context>
    <name>bsOstraEth::serialPortOstraComponent</name>
    <message>
        <source>Embedded RS-485</source>
        <translation>Встроенный RS-485</translation>
    </message>
</context>
<context>
    <name>errRet</name>
    <message>
        <source>Success</source>
        <translation>Успешно</translation>
    </message>
    <message>
        <source>Unsuccess</source>
        <translation>Неудача</translation>
    </message>
    <message>
        <source>Unimplemented</source>
        <translation>Не реализовано</translation>
    </message>
    <message>
        <source>Initialize error</source>
        <translation>Ошибка инициализации</translation>
    </message>
    <message>
        <source>Config error</source>
        <translation>Ошибка настройки</translation>
    </message>
    <message>
        <source>Failed to create data format</source>
        <translation>Не удалось создать формат данных</translation>
    </message>
    <message>
        <source>Data sending error</source>
        <translation>Ошибка отправки данных</translation>
    </message>
    <message>
        <source>Data write error</source>
        <translation>Ошибка записи данных</translation>
    </message>
    <message>
        <source>Script run error</source>
        <translation>Ошибка выполнения скрипта</translation>
    </message>
    <message>
        <source>Script error</source>
        <translation>Ошибка скрипта</translation>
    </message>
</context>
<context>
    <name>hardware</name>
    <message>
        <source>Unpaired</source>
        <translation>Не сопряжён</translation>
    </message>
    <message>
        <source>Pairing in progress...</source>
        <translation>Выполняется сопряжение...</translation>
    </message>
    <message>
        <source>Pairing fail</source>
        <translation>Ошибка сопряжения</translation>
    </message>
    <message>
        <source>Paired</source>
        <translation>Сопряжён</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Неизвестно</translation>
    </message>
</context>
</TS>
