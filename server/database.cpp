/*
 * Picks the database backend by the prefix of the location and adds readable UTC times to rows.
 */
#include "server/database.h"

#include <ctime>

namespace salon_server {

bool Database::is_postgres_url(const std::string& location) {
  return location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0;
}

std::unique_ptr<Database> Database::open(const std::string& location, std::string& error) {
  return is_postgres_url(location) ? open_postgres(location, error) : open_sqlite(location, error);
}

void add_readable_time(nlohmann::json& row, const std::string& column) {
  // Throws when the column is missing or null.
  const auto seconds = static_cast<std::time_t>(row.at(column).get<std::int64_t>());
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  // Drops the last three characters of the name, so the column must end in a suffix like "_at".
  row[column.substr(0, column.size() - 3)] = text;
}

}  // namespace salon_server
