#include "formats/isoJournal/isoJournal.h"

#include "application/cacheController.h"
#include "logControl/processLogger.h"
#include "formats/climat/climatBasic.h"
#include "formats/fmtIOContext.h"
#include "formats/stationTableText.h"
#include "formats/tae3Table.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionDescriptor.h"
#include "options/kvOptionsHolder.h"
#include "utilities/numberText.h"
#include "utilities/pathUtils.h"
#include "utilities/stringUtils.h"
#include "utilities/timeUtils.h"

#include <zip.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ostream>

KV_LOG_GROUP("isoJrnl", "Isobars journal", 6);

namespace formats {

namespace {

constexpr const char* notLoaded = "Template data not loaded";
constexpr const char* emptyTemplate = "Invalid template data #1";
constexpr const char* badTemplate = "Invalid template data #2";
constexpr zip_uint32_t deflateLevel = 9;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isTagCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_';
}

// The 1-based position the text's two characters give; 0 when they are no number.
size_t positionOf(const std::string& twoCharacters) {
    return static_cast<size_t>(kvUtils::parseInteger(twoCharacters).value_or(0));
}

std::string escapeXml(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The element name at '<' (after a '/' of a closing element), without its namespace prefix.
std::string elementName(const std::string& text, size_t at) {
    size_t from = at + 1;
    if (from < text.size() && text[from] == '/')
        ++from;
    size_t to = from;
    while (to < text.size() && !std::isspace(static_cast<unsigned char>(text[to])) && text[to] != '>' &&
           text[to] != '/')
        ++to;
    std::string name = text.substr(from, to - from);
    const size_t colon = name.rfind(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

// The template archive opened from memory; the output archive written into memory.
class zipArchive {
public:
    zipArchive() = default;
    ~zipArchive() {
        if (archive_)
            zip_discard(archive_);
        if (source_)
            zip_source_free(source_);
    }
    zipArchive(const zipArchive&) = delete;
    zipArchive& operator=(const zipArchive&) = delete;

    bool openRead(const std::vector<uint8_t>& bytes) {
        return open(zip_source_buffer_create(bytes.data(), bytes.size(), 0, nullptr), ZIP_RDONLY | ZIP_CHECKCONS);
    }
    bool openWrite() { return open(zip_source_buffer_create(nullptr, 0, 0, nullptr), ZIP_TRUNCATE); }

    zip_int64_t entries() const { return zip_get_num_entries(archive_, 0); }
    const char* name(zip_int64_t index) const {
        return zip_get_name(archive_, static_cast<zip_uint64_t>(index), ZIP_FL_ENC_RAW);
    }

    bool read(zip_int64_t index, std::string& out) const {
        zip_stat_t stat;
        if (zip_stat_index(archive_, static_cast<zip_uint64_t>(index), 0, &stat) != 0 ||
            !(stat.valid & ZIP_STAT_SIZE))
            return false;
        zip_file_t* file = zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0);
        if (!file)
            return false;
        out.resize(stat.size);
        const zip_int64_t got = stat.size ? zip_fread(file, out.data(), stat.size) : 0;
        const bool closed = zip_fclose(file) == 0;
        return closed && got >= 0 && static_cast<zip_uint64_t>(got) == stat.size;
    }

    // The archive takes a copy of the bytes.
    bool add(const char* entryName, const std::string& bytes) {
        void* copy = std::malloc(bytes.empty() ? 1 : bytes.size());
        if (!copy)
            return false;
        if (!bytes.empty())
            std::memcpy(copy, bytes.data(), bytes.size());
        zip_source_t* data = zip_source_buffer(archive_, copy, bytes.size(), 1);
        if (!data) {
            std::free(copy);
            return false;
        }
        const zip_int64_t index = zip_file_add(archive_, entryName, data, ZIP_FL_ENC_GUESS);
        if (index < 0) {
            zip_source_free(data);
            return false;
        }
        return zip_set_file_compression(archive_, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, deflateLevel) == 0;
    }

    // Closes the archive and hands out what was written.
    bool closeInto(std::string& out) {
        const bool closed = zip_close(archive_) == 0;
        if (!closed)
            return false;
        archive_ = nullptr;
        if (zip_source_open(source_) != 0)
            return false;
        out.clear();
        char chunk[65536];
        zip_int64_t got = 0;
        while ((got = zip_source_read(source_, chunk, sizeof chunk)) > 0)
            out.append(chunk, static_cast<size_t>(got));
        zip_source_close(source_);
        return got == 0;
    }

private:
    bool open(zip_source_t* source, int flags) {
        if (!source)
            return false;
        source_ = source;
        zip_source_keep(source_);
        archive_ = zip_open_from_source(source_, flags, nullptr);
        // A failed open leaves the archive's reference with the caller.
        if (!archive_)
            zip_source_free(source_);
        return archive_ != nullptr;
    }

    zip_source_t* source_ = nullptr;
    zip_t* archive_ = nullptr;
};

} // namespace

const fmtBasicInfo_t& isoJournal::staticBasicInfo() {
    static const fmtBasicInfo_t info{.id = "isoJrn",
                                     .name = "Isobars journal",
                                     .className = className,
                                     .extension = "xlsx",
                                     .description = "Isobars journal XLS file",
                                     .canSave = true,
                                     .textFormat = 0,
                                     .factory = factory};
    return info;
}

std::unique_ptr<formatBase> isoJournal::factory() {
    return std::make_unique<isoJournal>();
}

std::shared_ptr<kvOptions::kvOptDescriptors>
isoJournal::makeConfigDescriptors(const std::shared_ptr<kvOptions::optionsInterface>& options) {
    auto set = newConfigDescriptors(options, "1. Saving", std::string(), className);
    if (!set)
        return set;
    set->newDescriptor()
        ->setPage("1. Saving")
        .setOwnerClass(className)
        .setOrder(0)
        .setKey("template-file")
        .setValueType(kvOptions::dvtString)
        .setCaption("Template xlsx file")
        .setDefaultString(defaultTemplate)
        .addChoice(defaultTemplate, "isobarsJournal.xlsx");
    return set;
}

void isoJournal::setMonth(const climatBasic* month) {
    month_ = month;
    days925_.clear();
    days200_.clear();
    if (!month)
        return;
    for (size_t i = 0; i < month->tables.size(); ++i) {
        const fmtPreparedLevel_t* level = nullptr;
        if (month->tables[i]->findLevelByPressure(200, level))
            days200_.push_back(i);
        if (month->tables[i]->findLevelByPressure(925, level))
            days925_.push_back(i);
    }
}

std::string isoJournal::tagValue(const std::string& tag) const {
    if (!month_)
        return "TAG[" + tag + "]";
    const auto& tables = month_->tables;
    // The table at the 1-based position of the list; null outside it.
    auto tableAt = [&](const std::vector<uint64_t>& list, size_t position) -> const tae3::tae3Table* {
        if (position < 1 || position > list.size() || list[position - 1] >= tables.size())
            return nullptr;
        return tables[list[position - 1]].get();
    };
    auto number = [](double value, int decimals) { return tableText::fixed(value, decimals); };

    if (tag.size() == 6 && tag[3] == '.' && (tag[0] == 'h' || tag[0] == 't' || tag[0] == 'd') && isDigit(tag[1]) &&
        isDigit(tag[2])) {
        int pressure = ((tag[1] - '0') * 10 + (tag[2] - '0')) * 10;
        if (pressure == 920)
            pressure = 925;
        const tae3::tae3Table* table =
            tableAt(pressure >= 250 ? days925_ : days200_, positionOf(tag.substr(tag.size() - 2)));
        const fmtPreparedLevel_t* level = nullptr;
        if (!table || !table->findLevelByPressure(pressure, level))
            return {};
        if (tag[0] == 'h')
            return number(level->height, 0);
        const auto& value = tag[0] == 't' ? level->temperature : level->dewPointDeficit;
        return value.valid ? number(value.value, 1) : "-";
    }
    if (tag.size() == 5 && tag[0] == 'p' && (tag[1] == 'g' || tag[1] == 't' || tag[1] == 'd') && tag[2] == '.' &&
        isDigit(tag[3]) && isDigit(tag[4])) {
        const tae3::tae3Table* table = tableAt(days925_, positionOf(tag.substr(3)));
        if (!table || !table->surfaceDataValid)
            return {};
        if (tag[1] == 'g')
            return number(table->surfacePressure, 0);
        if (tag[1] == 't')
            return number(table->surfaceTemperature, 1);
        return number(table->surfaceTemperature - table->surfaceDewPoint, 1);
    }
    const bool shortTime = tag.size() == 6 && (tag.rfind("day.", 0) == 0 || tag.rfind("Tim.", 0) == 0);
    const bool longTime = tag.size() == 7 && (tag.rfind("day2.", 0) == 0 || tag.rfind("Tim2.", 0) == 0);
    if (shortTime || longTime) {
        const size_t prefix = shortTime ? 4 : 5;
        const tae3::tae3Table* table = tableAt(shortTime ? days925_ : days200_, positionOf(tag.substr(prefix, 2)));
        if (!table)
            return {};
        return tag[0] == 'd' ? kvUtils::timeFormat("%d", table->telegramHour)
                             : kvUtils::timeFormat("%H-%M", table->telegramLocalTime);
    }
    if (tag == "gn.yy2" || tag == "mm") {
        if (tables.empty())
            return {};
        const double time = tables[tables.size() / 2]->telegramLocalTime;
        return kvUtils::timeFormat(tag == "mm" ? "%m" : "%y", time);
    }
    if (tag == "Station")
        return month_->refTable ? escapeXml(month_->refTable->description) : std::string();
    if (tag == "Sinopt")
        return month_->refTable ? escapeXml(month_->refTable->synIndex) : std::string();
    return "TAG[" + tag + "]";
}

std::string isoJournal::replaceAllTags(const std::string& part) const {
    std::string out;
    out.reserve(part.size());
    bool inFormula = false;
    size_t i = 0;
    while (i < part.size()) {
        const char c = part[i];
        if (c == '<') {
            const std::string name = elementName(part, i);
            const size_t end = part.find('>', i);
            if (name == "f") {
                const bool closing = i + 1 < part.size() && part[i + 1] == '/';
                const bool selfClosing = end != std::string::npos && end > i && part[end - 1] == '/';
                inFormula = !closing && !selfClosing;
            }
            out += c;
            ++i;
            continue;
        }
        if (c != '$' || inFormula) {
            out += c;
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < part.size() && j - i - 1 < maxTagLength && isTagCharacter(part[j]))
            ++j;
        if (j < part.size() && part[j] == '$') {
            const std::string tag = part.substr(i + 1, j - i - 1);
            KVLOGO_V << "replacing tag: " << tag;
            out += tagValue(tag);
            i = j + 1;
        } else {
            // Not a tag: a price, a lone sign, an unterminated tag.
            out += c;
            ++i;
        }
    }
    return out;
}

bool isoJournal::saveToStreamDefault(std::iostream& out, fmtIOContext_t& context) {
    const auto& configuration = context.getConfigOptions();
    const std::string templatePath =
        configuration ? configuration->getString("template-file", std::string()) : std::string();
    cache::controller* cache = context.getDataCache();
    // Asked for before the month, so an interactive write loads both at once.
    cache::elementPtr element;
    if (cache && !templatePath.empty())
        element = cache->requestElement(templatePath, cache::element_t::kindFile, 0, !context.isNonInteractive());

    climatBasic month;
    if (!month.prepareMonthlyData(context))
        return false;
    if (!element || element->getState() != cache::element_t::stateLoaded) {
        context.setError(notLoaded, className);
        return false;
    }
    const auto bytes = element->getBytes();
    if (!bytes || bytes->empty()) {
        context.setError(emptyTemplate, className);
        return false;
    }
    month.sortTablesByTime();
    setMonth(&month);

    std::string workbook;
    bool ok = false;
    {
        zipArchive input;
        zipArchive output;
        ok = input.openRead(*bytes) && output.openWrite();
        const zip_int64_t count = ok ? input.entries() : 0;
        ok = ok && count >= 0;
        for (zip_int64_t i = 0; ok && i < count; ++i) {
            const char* name = input.name(i);
            std::string data;
            ok = name && input.read(i, data);
            if (!ok)
                break;
            if (kvUtils::toLowerCopy(kvUtils::fileExtension(name)) == ".xml")
                data = replaceAllTags(data);
            KVLOGO_V << "file: " << name;
            ok = output.add(name, data);
        }
        ok = ok && output.closeInto(workbook);
    }
    setMonth(nullptr);
    if (!ok) {
        context.setError(badTemplate, className);
        return false;
    }
    out.write(workbook.data(), static_cast<std::streamsize>(workbook.size()));
    return !out.fail();
}

} // namespace formats
