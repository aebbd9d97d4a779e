// What every provider's test database shares: the sample rows, put in by one
// statement that both databases read alike.
#include "ProviderDatabase.h"

void ProviderDatabase::Fill(int count) {
    if (count <= 0) return;
    // One statement that both databases read alike, however many rows.
    Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
         std::to_string(count) +
         ") INSERT INTO new(name, covert) SELECT 'row ' || i, i + 0.5 FROM n");
}
