// The store sessions, the same cases over a SQLite file and over the test
// build's PostgreSQL server (ctest starts it: see scripts/pg-test-server),
// then what only a server can do: refuse a login, lose a connection, time
// a statement out.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cctype>
#include <climits>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/base/errors.h"
#include "engine/storage/postgres/postgres_session.h"
#include "engine/storage/sqlite_session.h"
#include "tests/store/test_server.h"
#include "tests/support/temp_dir.h"

namespace {

using nce::EngineError;
using nce::PostgresSession;
using nce::StoreSession;
using nce::Value;
using test_support::FreshDatabase;
using test_support::ServerPort;
using test_support::ServerUri;

// The number and text of the error `run` throws; number 0 when none.
template <typename F>
EngineError ErrorOf(F run) {
  try {
    run();
  } catch (const EngineError& e) {
    return e;
  }
  return EngineError(0, "");
}

// The first column of every row of `select`, as text ("NULL" for null).
std::vector<std::string> Column(StoreSession& session, const std::string& select) {
  auto stmt = session.Prepare(select);
  std::vector<std::string> out;
  while (stmt->Step()) {
    Value v = stmt->Column(0);
    out.push_back(v.kind == Value::Kind::kNull      ? "NULL"
                  : v.kind == Value::Kind::kInteger ? std::to_string(v.integer)
                                                    : v.bytes);
  }
  return out;
}

using Rows = std::vector<std::string>;

class StoreSessions : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "sqlite")
      session_ = nce::SqliteSession::OpenFile(dir_ / "store.db");
    else
      session_ = PostgresSession::Connect(ServerUri(FreshDatabase()));
    session_->Execute("CREATE TABLE t (k INTEGER PRIMARY KEY)");
  }
  void Insert(int64_t k) {
    auto stmt = session_->Prepare("INSERT INTO t (k) VALUES (?1)");
    stmt->Bind(1, Value::Integer(k));
    EXPECT_FALSE(stmt->Step());
    EXPECT_EQ(stmt->RowsChanged(), 1);
  }
  Rows Keys() { return Column(*session_, "SELECT k FROM t ORDER BY k"); }

  test_support::TempDir dir_;
  std::unique_ptr<StoreSession> session_;
};

bool SameValue(const Value& a, const Value& b) {
  return a.kind == b.kind && a.integer == b.integer && a.bytes == b.bytes &&
         std::memcmp(&a.real, &b.real, sizeof a.real) == 0;
}

std::string Describe(const Value& v) {
  return "kind " + std::to_string(static_cast<int>(v.kind)) + ", " + std::to_string(v.integer) +
         ", " + std::to_string(v.real) + ", " + std::to_string(v.bytes.size()) + " bytes";
}

TEST_P(StoreSessions, ValuesOfEveryKindComeBackExactly) {
  std::string pattern(64 * 1024, '\0');
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<char>(i * 7);
  std::string big(16 * 1024 * 1024, '\0');
  std::mt19937_64 random(42);
  for (char& c : big) c = static_cast<char>(random());
  std::vector<Value> values = {Value::Integer(INT64_MIN),
                               Value::Integer(INT64_MAX),
                               Value::Integer(0),
                               Value::Real(0.1),
                               Value::Real(1e308),
                               Value::Real(-2.5e-300),
                               Value::Real(5e-324),
                               Value::Real(1.0 / 3),
                               Value::Text(""),
                               Value::Text("it's \xC3\xA4\xE6\x97\xA5 \xE2\x9C\x93"),
                               Value::Blob(""),
                               Value::Blob(std::string(1, '\0')),
                               Value::Blob(pattern),
                               Value::Blob(big),
                               Value::Null()};
  session_->Execute("CREATE TABLE v (n INTEGER, i BIGINT, r DOUBLE PRECISION, s TEXT, b BYTEA)");
  auto insert = session_->Prepare("INSERT INTO v (n, i, r, s, b) VALUES (?1, ?2, ?3, ?4, ?5)");
  for (size_t n = 0; n < values.size(); ++n) {
    const Value& v = values[n];
    insert->Bind(1, Value::Integer(static_cast<int64_t>(n)));
    for (int column = 2; column <= 5; ++column) insert->Bind(column, Value::Null());
    int column = v.kind == Value::Kind::kInteger ? 2
                 : v.kind == Value::Kind::kReal  ? 3
                 : v.kind == Value::Kind::kText  ? 4
                                                 : 5;
    insert->Bind(column, v);
    ASSERT_FALSE(insert->Step());
    insert->Reset();
  }
  auto select = session_->Prepare("SELECT n, i, r, s, b FROM v ORDER BY n");
  for (const Value& v : values) {
    ASSERT_TRUE(select->Step());
    int column = v.kind == Value::Kind::kInteger ? 1
                 : v.kind == Value::Kind::kReal  ? 2
                 : v.kind == Value::Kind::kText  ? 3
                                                 : 4;
    EXPECT_TRUE(SameValue(select->Column(column), v))
        << "row " << select->Column(0).integer << ": " << Describe(select->Column(column));
  }
  EXPECT_FALSE(select->Step());
  EXPECT_EQ(select->RowsChanged(), 0);
  EXPECT_EQ(select->ColumnCount(), 5);
  EXPECT_EQ(select->ColumnName(4), "b");

  // Markers inside literals and comments are text, not parameters.
  auto marked = session_->Prepare("SELECT '?1''s ' || ?1 /* ?2 */ -- ?3\n");
  marked->Bind(1, Value::Text("x"));
  ASSERT_TRUE(marked->Step());
  EXPECT_EQ(marked->Column(0).bytes, "?1's x");
}

// Reals of more digits than the server's double to numeric conversion keeps
// reach a numeric column whole, and compare and add as doubles elsewhere.
TEST_P(StoreSessions, RealsOfAllDigitsAreStoredComparedAndComputedExactly) {
  session_->Execute("CREATE TABLE v (r DOUBLE PRECISION, n NUMERIC)");
  auto insert = session_->Prepare("INSERT INTO v (r, n) VALUES (?1, ?1)");
  auto find = session_->Prepare("SELECT r, r + ?1 FROM v WHERE r = ?1 AND n = ?1");
  for (double real : {0.30000000000000004, -1.0 / 3, 123456789.12345679, 0x1p60, 5e-324, 1e300}) {
    SCOPED_TRACE(real);
    session_->Execute("DELETE FROM v");
    insert->Bind(1, Value::Real(real));
    EXPECT_FALSE(insert->Step());
    find->Bind(1, Value::Real(real));
    ASSERT_TRUE(find->Step());
    EXPECT_TRUE(SameValue(find->Column(0), Value::Real(real))) << Describe(find->Column(0));
    EXPECT_TRUE(SameValue(find->Column(1), Value::Real(real + real))) << Describe(find->Column(1));
  }
}

TEST_P(StoreSessions, RolledBackWorkIsGoneAndCommittedWorkStays) {
  session_->Begin();
  EXPECT_TRUE(session_->InTransaction());
  EXPECT_EQ(ErrorOf([&] { session_->Begin(); }).number(), NDS_E_TRANSACTION_OPEN);
  Insert(1);
  session_->Savepoint("a \"b\"");
  Insert(2);
  session_->Savepoint("inner");
  Insert(3);
  session_->RollbackToSavepoint("a \"b\"");
  EXPECT_EQ(ErrorOf([&] { session_->RollbackToSavepoint("never made"); }).number(), NDS_E_SQL);
  Insert(4);
  session_->ReleaseSavepoint("a \"b\"");
  session_->Commit();
  EXPECT_FALSE(session_->InTransaction());
  EXPECT_EQ(Keys(), (Rows{"1", "4"}));

  session_->Begin();
  Insert(5);
  session_->Rollback();
  EXPECT_EQ(Keys(), (Rows{"1", "4"}));
  EXPECT_EQ(ErrorOf([&] { session_->Commit(); }).number(), NDS_E_NO_TRANSACTION);
  EXPECT_EQ(ErrorOf([&] { session_->Savepoint("s"); }).number(), NDS_E_NO_TRANSACTION);
}

TEST_P(StoreSessions, FailingStatementUndoesItselfAloneAndSessionGoesOn) {
  Insert(1);
  session_->Begin();
  Insert(2);
  // The second row breaks the key: the first of the same statement goes too.
  EngineError duplicate = ErrorOf([&] { session_->Execute("INSERT INTO t VALUES (7), (1)"); });
  EXPECT_EQ(duplicate.number(), NDS_E_SQL);
  EXPECT_NE(duplicate.text().find("NativeError = "), std::string::npos) << duplicate.text();
  std::string lower = duplicate.text();
  for (char& c : lower) c = static_cast<char>(std::tolower(c));
  EXPECT_NE(lower.find("unique"), std::string::npos) << duplicate.text();

  EngineError syntax = ErrorOf([&] { session_->Prepare("SELEC nothing")->Step(); });
  EXPECT_EQ(syntax.number(), NDS_E_SQL);
  EXPECT_NE(syntax.text().find("syntax error"), std::string::npos) << syntax.text();
  // ?0 names no parameter: refused alike, before a server's list of the
  // markers used is written.
  for (const char* sql : {"SELECT ?0", "SELECT ?2, ?000", "SELECT ?1 WHERE ?0 IS NULL"}) {
    EngineError zero = ErrorOf([&] { session_->Check(sql); });
    EXPECT_NE(zero.text().find("variable number must be between ?1 and ?"), std::string::npos)
        << sql << ": " << zero.text();
    EXPECT_EQ(ErrorOf([&] { session_->Prepare(sql)->Step(); }).number(), NDS_E_SQL) << sql;
  }

  // A prepared statement that fails runs again, also with a value of
  // another kind.
  auto insert = session_->Prepare("INSERT INTO t (k) VALUES (?1)");
  insert->Bind(1, Value::Integer(1));
  EXPECT_EQ(ErrorOf([&] { insert->Step(); }).number(), NDS_E_SQL);
  insert->Bind(1, Value::Integer(4));
  EXPECT_FALSE(insert->Step());
  insert->Bind(1, Value::Text("5"));
  EXPECT_FALSE(insert->Step());

  EXPECT_TRUE(session_->InTransaction());
  Insert(3);
  session_->Commit();
  EXPECT_EQ(Keys(), (Rows{"1", "2", "3", "4", "5"}));
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreSessions, ::testing::Values("sqlite", "postgres"),
                         [](const auto& store) { return store.param; });

TEST(PostgresSessions, RefusesLoginsAndPathsItCannotServe) {
  std::string database = FreshDatabase();
  // The role of the test server that must give its password.
  setenv("PGPASSWORD", "wrong-password", 1);
  EngineError wrong =
      ErrorOf([&] { PostgresSession::Connect(ServerUri(database, "nce_password_user")); });
  setenv("PGPASSWORD", "right-password", 1);
  EngineError right =
      ErrorOf([&] { PostgresSession::Connect(ServerUri(database, "nce_password_user")); });
  unsetenv("PGPASSWORD");
  EXPECT_EQ(wrong.number(), NDS_E_LOGIN_FAILED) << wrong.text();
  EXPECT_EQ(right.number(), 0u) << right.text();

  EngineError missing = ErrorOf([&] { PostgresSession::Connect(ServerUri("no_such_database")); });
  EXPECT_EQ(missing.number(), NDS_E_INVALID_PATH);
  EXPECT_NE(missing.text().find("no_such_database"), std::string::npos) << missing.text();

  EngineError password = ErrorOf([&] {
    PostgresSession::Connect("postgresql://postgres:s3cret@127.0.0.1:" + ServerPort() + "/x");
  });
  EXPECT_EQ(password.number(), NDS_E_INVALID_PATH);
  EXPECT_NE(password.text().find("password"), std::string::npos);
  EXPECT_EQ(password.text().find("s3cret"), std::string::npos) << password.text();
  EXPECT_EQ(
      ErrorOf([&] { PostgresSession::Connect("postgres://127.0.0.1/x?password=s3cret"); }).number(),
      NDS_E_INVALID_PATH);

  // Nothing listens on port 1 of loopback: the server is down.
  EngineError down = ErrorOf([&] { PostgresSession::Connect("postgresql://127.0.0.1:1/x"); });
  EXPECT_EQ(down.number(), NDS_E_INVALID_PATH) << down.text();
}

TEST(PostgresSessions, KilledConnectionLosesItsTransactionAndReconnects) {
  std::string uri = ServerUri(FreshDatabase());
  auto session = PostgresSession::Connect(uri);
  session->Execute("CREATE TABLE t (k INTEGER)");
  session->Begin();
  auto insert = session->Prepare("INSERT INTO t VALUES (?1)");
  insert->Bind(1, Value::Integer(1));
  EXPECT_FALSE(insert->Step());

  auto killer = PostgresSession::Connect(uri);
  // Waits up to 5 s for the server process to end.
  EXPECT_EQ(Column(*killer, "SELECT pg_terminate_backend(" +
                                std::to_string(session->ServerProcessId()) + ", 5000)"),
            (Rows{"1"}));

  EngineError lost = ErrorOf([&] { session->Execute("INSERT INTO t VALUES (2)"); });
  EXPECT_EQ(lost.number(), NDS_E_NO_CONNECTION);
  EXPECT_NE(lost.text().find("rolled the open transaction back"), std::string::npos) << lost.text();
  EXPECT_FALSE(session->InTransaction());
  EXPECT_EQ(ErrorOf([&] { session->Commit(); }).number(), NDS_E_NO_TRANSACTION);
  EXPECT_EQ(ErrorOf([&] { session->Execute("SELECT 1"); }).number(), NDS_E_NO_CONNECTION);

  session->Reconnect();
  EXPECT_EQ(Column(*session, "SELECT count(*) FROM t"), (Rows{"0"}));
  // The statement prepared before is parsed again on the new connection.
  insert->Bind(1, Value::Integer(3));
  EXPECT_FALSE(insert->Step());
  EXPECT_EQ(Column(*killer, "SELECT k FROM t"), (Rows{"3"}));
}

TEST(PostgresSessions, StatementTimeoutFailsTheStatementAlone) {
  auto session = PostgresSession::Connect(ServerUri(FreshDatabase()));
  session->Execute("CREATE TABLE t (k INTEGER)");
  session->SetStatementTimeout(50);
  EngineError timeout = ErrorOf([&] { session->Execute("SELECT pg_sleep(5)"); });
  EXPECT_EQ(timeout.number(), NDS_E_SQL);
  EXPECT_NE(timeout.text().find("statement timeout"), std::string::npos) << timeout.text();

  session->Begin();
  session->Execute("INSERT INTO t VALUES (1)");
  EXPECT_EQ(ErrorOf([&] { session->Execute("SELECT pg_sleep(5)"); }).number(), NDS_E_SQL);
  EXPECT_EQ(ErrorOf([&] { session->SetStatementTimeout(0); }).number(), NDS_E_TRANSACTION_OPEN);
  session->Execute("INSERT INTO t VALUES (2)");
  session->Commit();
  EXPECT_EQ(Column(*session, "SELECT k FROM t ORDER BY k"), (Rows{"1", "2"}));
}

TEST(PostgresSessions, WhatTheServerCannotTakeIsRefusedAndTheSessionGoesOn) {
  auto session = PostgresSession::Connect(ServerUri(FreshDatabase()));
  session->Execute("CREATE TABLE t (k INTEGER); INSERT INTO t VALUES (1)");
  for (const char* copy : {"COPY t FROM STDIN", "COPY t TO STDOUT"})
    EXPECT_EQ(ErrorOf([&] { session->Execute(copy); }).number(), NDS_E_NOT_SUPPORTED) << copy;
  // Text would be cut at its zero byte.
  auto text = session->Prepare("SELECT ?1");
  EXPECT_EQ(ErrorOf([&] { text->Bind(1, Value::Text(std::string("a\0b", 3))); }).number(),
            NDS_E_VALUE_INVALID);
  EXPECT_EQ(Column(*session, "SELECT k FROM t"), (Rows{"1"}));
}

TEST(PostgresSessions, TimesTheEngineCannotHoldKeepTheServersText) {
  auto session = PostgresSession::Connect(ServerUri(FreshDatabase()));
  auto select = session->Prepare(
      "SELECT '10:00:00.1234'::time, '2024-03-05 10:00:00.000001'::timestamp, "
      "'0044-03-15 10:00 BC'::timestamp, '10000-01-01 10:00'::timestamp, "
      "'-infinity'::timestamp, '0044-03-15 BC'::date, '0999-01-01'::date");
  ASSERT_TRUE(select->Step());
  Rows texts;
  for (int c = 0; c < select->ColumnCount(); ++c) texts.push_back(select->Column(c).bytes);
  EXPECT_EQ(texts, (Rows{"10:00:00.1234", "2024-03-05 10:00:00.000001", "0044-03-15 10:00:00 BC",
                         "10000-01-01 10:00:00", "-infinity", "0044-03-15 BC", "0999-01-01"}));
}

TEST(PostgresSessions, RecordLocksBelongToOneSessionAndDieWithIt) {
  std::string uri = ServerUri(FreshDatabase());
  auto mine = PostgresSession::Connect(uri);
  auto other = PostgresSession::Connect(uri);
  EXPECT_TRUE(mine->TryLockRecord("Parts", 7));
  EXPECT_TRUE(mine->TryLockRecord("Parts", 7));
  EXPECT_FALSE(other->TryLockRecord("PARTS", 7));
  EXPECT_TRUE(other->TryLockRecord("parts", 8));
  EXPECT_TRUE(other->TryLockRecord("orders", 7));
  // Held once however often taken: one unlock frees it.
  EXPECT_TRUE(mine->UnlockRecord("parts", 7));
  EXPECT_FALSE(mine->UnlockRecord("parts", 7));
  EXPECT_TRUE(other->TryLockRecord("parts", 7));
  EXPECT_FALSE(mine->TryLockRecord("parts", 7));

  EXPECT_EQ(Column(*mine, "SELECT pg_terminate_backend(" +
                              std::to_string(other->ServerProcessId()) + ", 5000)"),
            (Rows{"1"}));
  EXPECT_TRUE(mine->TryLockRecord("parts", 7));
  EXPECT_TRUE(mine->TryLockRecord("parts", 8));
}

}  // namespace
