#include "backend/RunSchema.h"

#include "backend/SqlDb.h"

namespace bws {

void CreateRunSchema(SqlConn& c) {
    static const char* statements[] = {
        // run_key names the run played (content and seed): one run belongs to one player.
        "CREATE TABLE IF NOT EXISTS runs (player_id TEXT NOT NULL, run_id TEXT NOT NULL, run_key TEXT NOT NULL UNIQUE,"
        " score BIGINT NOT NULL, days BIGINT NOT NULL, coins BIGINT NOT NULL, content_version TEXT NOT NULL,"
        " verified BIGINT NOT NULL, replay TEXT NOT NULL, submitted_at BIGINT NOT NULL, PRIMARY KEY (player_id, run_id))",
        "CREATE INDEX IF NOT EXISTS runs_best ON runs (player_id, score DESC, submitted_at)",
        "CREATE TABLE IF NOT EXISTS advert_rewards (player_id TEXT NOT NULL, day BIGINT NOT NULL, count BIGINT NOT NULL,"
        " PRIMARY KEY (player_id, day))",
        "CREATE TABLE IF NOT EXISTS account_creations (address TEXT NOT NULL, created_at BIGINT NOT NULL)",
        "CREATE INDEX IF NOT EXISTS account_creations_by_address ON account_creations (address, created_at)",
    };
    for (const char* s : statements) {
        try {
            c.Exec(s);
        } catch (const SqlError&) {
            c.Exec(s);  // two servers starting at once over one PostgreSQL
        }
    }
}

}  // namespace bws
