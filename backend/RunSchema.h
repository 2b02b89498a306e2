#pragma once
namespace bws {
class SqlConn;
// The tables of verified runs and of what the backend counts for its limits: runs (with the
// replay of each), advert rewards per day, account creations per address.
void CreateRunSchema(SqlConn& c);
}  // namespace bws
