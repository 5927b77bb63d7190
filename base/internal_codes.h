// The driver's own diagnostic codes, one table: 999 marks a failed service
// request (the handle's message then holds the service's text); codes above
// 1000 are the driver's own and read as "S0000 ErrCode:<n>" with the handle's
// detail. One name per code, what a call that records it returns (error,
// warning or no_data), what the code means and what the user can do;
// README.md's table of codes is printed from it (tools/code_table.cpp).
// Some sources still return the number itself: it must stand here all the same.
#pragma once

#include <sql.h>

// clang-format off
#define TLVX_INTERNAL_CODES(X) \
    X(TLVX_ERR_SERVICE, 999, error, "A request to QuickBase failed: the message is the service's (or the transport's) text, the SQLSTATE its class (native error 999).", "Read the service's text; see the QuickBase error codes.") \
    X(TLVX_ERR_NO_MEMORY, 1001, error, "Memory ran out (or a buffer could not be allocated).", "Read fewer rows at a time, or free memory.") \
    X(TLVX_ERR_TRUNCATED, 1002, warning, "A value was cut to fit its buffer (a warning).", "Give a larger buffer, or read the rest with SQLGetData.") \
    X(TLVX_ERR_NOT_SUPPORTED, 1003, error, "The driver does not offer this function, option, type or form of statement; the detail names it.", "Use another form (see \"What the driver does not do\").") \
    X(CODE_CURSOR_NAME_LENGTH, 1004, error, "A cursor name that is empty or longer than 18 characters.", "Give SQLSetCursorName a name of 1 to 18 characters.") \
    X(CODE_CURSOR_NAME_TAKEN, 1005, error, "The cursor name is used by another statement of the connection.", "Choose another name.") \
    X(ERR_CONNECTION_IN_USE, 1006, error, "The connection handle is already connected.", "Disconnect first, or allocate another connection.") \
    X(TLVX_ERR_SEQUENCE, 1007, error, "Function sequence error: the call needs an open result and none is open, needs none and one is, or data at execution is awaited.", "Fetch only after a SELECT or catalog call; close the cursor (SQLFreeStmt SQL_CLOSE) before the next statement; finish SQLParamData/SQLPutData first.") \
    X(TLVX_ERR_BAD_COLUMN, 1008, error, "No such result column: beyond the last, or 0 (the bookmark) without bookmarks on.", "Number result columns from 1 to SQLNumResultCols; turn on SQL_ATTR_USE_BOOKMARKS for column 0.") \
    X(CONV_BAD_DATETIME, 1009, error, "Text that is no date, time or timestamp.", "Write dates as yyyy-mm-dd, times as hh:mm:ss, timestamps as yyyy-mm-dd hh:mm:ss, or use {d '...'}, {t '...'}, {ts '...'}.") \
    X(TLVX_ERR_INVALID_OPERATION, 1010, error, "An option, operation or conversion that this call does not take here.", "Check the call's arguments against the ODBC reference.") \
    X(CONV_OUT_OF_RANGE, 1011, error, "A value outside the range of its target type or buffer.", "Use a wider type or a larger buffer.") \
    X(CONV_BAD_CHARACTER, 1012, error, "A character value that the target type cannot take.", "Correct the value, or convert it to the target's form first.") \
    X(PARSE_TEXT_ENDED, 1013, error, "The SQL text ended too early: inside a quoted text or name, an escape group, or before the statement was complete.", "Close the quote, brace or name; complete the statement.") \
    X(PARSE_TOKEN_TOO_LONG, 1014, error, "A word, name or literal of the SQL text longer than the parser takes.", "Shorten it, or pass the value as a parameter.") \
    X(PARSE_SYNTAX, 1015, error, "SQL syntax error; the detail shows what was found and where.", "Correct the statement (see \"What the driver does not do\").") \
    X(TLVX_ERR_BAD_NUMBER, 1016, error, "Text that is no number.", "Give digits with an optional sign, point and exponent.") \
    X(PARSE_TEXT_AFTER, 1017, error, "Text after a complete statement; the detail shows the first word.", "Remove it, or separate statements with ';'.") \
    X(PARSE_NOT_LITERAL, 1018, error, "An escape group that is no date, time or timestamp literal; the detail shows it.", "Write {d 'yyyy-mm-dd'}, {t 'hh:mm:ss'} or {ts 'yyyy-mm-dd hh:mm:ss'}.") \
    X(TLVX_ERR_WRONG_KIND, 1019, error, "A value, node or descriptor of a kind this step cannot take (for example two operands whose types cannot meet).", "Convert an operand with {fn CONVERT(value, SQL_type)}; check the statement's types.") \
    X(TLVX_ERR_NO_TYPE_ROW, 1020, error, "A column's SQL type has no row in the driver's type table.", "Report it: the table or catalog holds a type the driver does not describe.") \
    X(CODE_UNKNOWN_COLUMN, 1021, error, "A column name that no table of the statement has; the detail names the column and the tables searched.", "Check the name as the catalog gives it (SQLColumns, cursor.columns()); see FIELDNAMECHARACTERS.") \
    X(CODE_UNKNOWN_TABLE_ALIAS, 1022, error, "alias.* names no table of the FROM list.", "Use a table name or alias of the FROM list.") \
    X(CODE_UNTYPED_OPERAND, 1023, error, "An operand with nothing to take its type from (a parameter marker on both sides, or as a function argument).", "Put a literal there, or compare the marker with a column, which gives it its type.") \
    X(CODE_OPERATOR_TYPES, 1024, error, "An operator or aggregate that does not take values of these types; the detail names them.", "Convert an operand, or use an operator that takes its type.") \
    X(CODE_TABLE_NAME_TOO_LONG, 1025, error, "A table name longer than the connection takes.", "Shorten the name.") \
    X(CODE_ORDER_POSITION, 1026, error, "ORDER BY n with n not a position of the select list.", "Give a position from 1 to the number of select items.") \
    X(CODE_TOO_MANY_SORT_KEYS, 1027, error, "More sort keys than MAXGROUPBYCOLUMNS allows; the detail gives the limit.", "Sort by fewer columns, or raise MAXGROUPBYCOLUMNS.") \
    X(CODE_ORDER_POSITION_KIND, 1028, error, "ORDER BY n names a select item that is neither a column nor an expression (a literal).", "Sort by a column or an expression.") \
    X(CODE_INSERT_COUNT, 1029, error, "INSERT with more or fewer values than columns.", "Give one value per listed column.") \
    X(CODE_INSERT_VALUE_KIND, 1030, error, "INSERT ... VALUES with a column, arithmetic or an aggregate as a value.", "Use literals, parameters or functions; use INSERT ... SELECT for values from tables.") \
    X(CODE_IN_LIST_ITEM, 1031, error, "An IN list item that is a column, arithmetic, an aggregate, a function or NULL.", "List literals or parameters; use OR for other comparisons.") \
    X(CODE_DUPLICATE_ALIAS, 1032, error, "Two tables of the FROM list with the same name or alias; the detail names it.", "Give each table its own alias.") \
    X(CODE_DUPLICATE_COLUMN, 1033, error, "A column listed twice in an INSERT or column list; the detail names it.", "List each column once.") \
    X(CODE_COLUMN_NAME_TOO_LONG, 1034, error, "A new column name longer than the service takes; the detail names it.", "Shorten the name.") \
    X(CODE_UNKNOWN_TYPE_NAME, 1035, error, "CREATE or ALTER TABLE with a type name that the type list (SQLGetTypeInfo) does not hold; the detail names it.", "Use a TYPE_NAME of SQLGetTypeInfo.") \
    X(CODE_TYPE_PARAMETERS, 1036, error, "A column type with more or fewer parameters than the type takes; the detail names the type.", "Give the parameters that CREATE_PARAMS of SQLGetTypeInfo lists.") \
    X(CODE_AMBIGUOUS_COLUMN, 1037, error, "A column name found in more than one table of the statement; the detail names it.", "Qualify it with its table name or alias.") \
    X(RES_NO_DATA, 1038, no_data, "No (further) row.", "Nothing to do: the result is at its end.") \
    X(TLVX_ERR_CONNECTION_STRING, 1039, error, "A connection string that does not follow its grammar; the detail names the keyword.", "Write braces around values with ';', '{', '}' or '='; close every brace.") \
    X(CODE_PARAMETER_NOT_BOUND, 1041, error, "A parameter marker without a bound parameter; the detail gives its number.", "Bind every parameter (SQLBindParameter) before executing.") \
    X(CODE_SORT_KEY_TYPE, 1045, error, "ORDER BY or DISTINCT over a value that cannot be a sort key (a text longer than 255 characters, a binary value); the detail names it.", "Sort by a shorter column.") \
    X(CODE_SORT_RECORD, 1046, error, "A sorted record that does not hold the value planned for it (an internal fault).", "Report it with the statement.") \
    X(CODE_TOO_MANY_GROUP_KEYS, 1047, error, "More GROUP BY columns than MAXGROUPBYCOLUMNS allows; the detail gives the limit.", "Group by fewer columns, or raise MAXGROUPBYCOLUMNS.") \
    X(CODE_GROUP_KEY_TYPE, 1048, error, "GROUP BY a value that cannot be a group key (a text longer than 255 characters, a binary value); the detail names it.", "Group by a shorter column.") \
    X(CODE_AGGREGATE_PLACE, 1049, error, "An aggregate where none is allowed (in WHERE, GROUP BY, a join condition, inside another aggregate); the detail names it.", "Move the condition to HAVING, or compute the aggregate in a derived table.") \
    X(CODE_GROUP_WITHOUT_SELECT, 1050, error, "GROUP BY without a select list.", "Name the selected columns.") \
    X(CODE_GROUP_RECORD, 1051, error, "A grouped record that does not hold its planned values (an internal fault).", "Report it with the statement.") \
    X(CODE_HAVING_WITHOUT_GROUP, 1052, error, "HAVING without GROUP BY or an aggregate.", "Use WHERE, or add GROUP BY.") \
    X(CONV_DIVIDE_BY_ZERO, 1053, error, "Division by zero; the detail names the operation.", "Guard the divisor, e.g. CASE or a WHERE that leaves out zero.") \
    X(CODE_PARAMETER_UNTYPED, 1054, error, "A parameter marker whose type the statement does not give (neither side of its operator has one).", "Compare the marker with a column, which gives it its type (column = ?).") \
    X(CODE_TEXT_TOO_LONG, 1055, error, "Joined text longer than its result's length.", "Shorten the operands, or convert them to a longer type with {fn CONVERT()}.") \
    X(CODE_INDEX_NAME_TOO_LONG, 1056, error, "An index name longer than 63 characters.", "Shorten the name (QuickBase has no indexes in any case).") \
    X(CODE_TOO_MANY_INDEX_COLUMNS, 1057, error, "CREATE INDEX over more than 15 columns.", "List at most 15 columns.") \
    X(CODE_UNKNOWN_FUNCTION, 1058, error, "A scalar function name that the driver does not know; the detail names it.", "Use a function of SQLGetInfo's function lists, written as {fn NAME(...)}.") \
    X(CODE_FUNCTION_ARGUMENTS, 1059, error, "A scalar function called with arguments it does not take; the detail names the function and the argument.", "Give the arguments and types the function takes.") \
    X(TLVX_ERR_IN_TRANSACTION, 1061, error, "SQLDisconnect while the open transaction (autocommit off) holds changes or statements; the detail says which.", "End the transaction with SQLEndTran (commit or rollback) first.") \
    X(CODE_DDL_REFUSED_IN_TRANSACTION, 1062, error, "Data definition inside a transaction, which this transaction mode refuses.", "Commit or roll back first, or run it under autocommit.") \
    X(CODE_DDL_IGNORED_IN_TRANSACTION, 1063, warning, "Data definition inside a transaction was ignored (a warning).", "Run it outside the transaction.") \
    X(CODE_DDL_COMMITTED_FIRST, 1064, warning, "The open transaction was committed before the data definition ran (a warning).", "None; end transactions before data definition to keep control.") \
    X(CODE_DDL_COMMITTED_STATEMENT_GONE, 1065, error, "The open transaction was committed before the data definition, and its cursors were closed.", "Execute the statements whose cursors were closed again.") \
    X(CODE_SUBQUERY_COLUMNS, 1066, error, "A subquery after a comparison or ANY/ALL that selects more than one column.", "Select one column in the subquery.") \
    X(CODE_SUBQUERY_ROWS, 1067, error, "A subquery used as one value gave more than one row.", "Make it give one row (an aggregate, a key comparison), or use IN.") \
    X(CODE_NO_SUCH_PARAMETER, 1068, error, "A parameter number that the statement does not have.", "Number parameters from 1 to SQLNumParams.") \
    X(TLVX_ERR_VALUE_CHANGED, 1069, warning, "An option value was changed to one the driver takes (a warning).", "Read the option back for the value in use.") \
    X(RES_NOT_SCROLLABLE, 1071, error, "A fetch type other than next on a forward-only cursor.", "Set SQL_ATTR_CURSOR_TYPE to a scrollable type before executing.") \
    X(RES_NO_BOOKMARK, 1072, error, "No bookmark to fetch by, or a bookmark out of range.", "Turn on SQL_ATTR_USE_BOOKMARKS and give a bookmark the result returned.") \
    X(RES_ROW_RANGE, 1073, error, "A row number outside the rowset.", "Give a row from 1 to the rowset size (0 for all).") \
    X(RES_ROW_DELETED, 1074, error, "The row's record no longer exists.", "Fetch again; the record was deleted.") \
    X(RES_READ_ONLY, 1075, error, "A write through a read-only cursor.", "Set SQL_ATTR_CONCURRENCY to a value other than SQL_CONCUR_READ_ONLY before executing.") \
    X(RES_NOT_COLUMN, 1076, error, "A positioned write to a result column that is not a plain table column.", "Write only columns selected by name.") \
    X(TLVX_OPTION_NOSCAN_ASYNC, 1077, error, "An asynchronous or no-scan option value the driver does not offer.", "Leave SQL_ATTR_ASYNC_ENABLE and SQL_ATTR_NOSCAN at their defaults.") \
    X(DESC_ERR_COPY_NO_RESULT, 1078, error, "A descriptor copied from an implementation row descriptor without a result.", "Execute the statement first.") \
    X(TLVX_OPTION_ODBC_VERSION, 1079, error, "The ODBC version set while connections exist.", "Set SQL_ATTR_ODBC_VERSION right after allocating the environment.") \
    X(DESC_ERR_COPY_ONTO_IRD, 1080, error, "A descriptor copied onto an implementation row descriptor.", "Copy onto an application descriptor.") \
    X(TLVX_OPTION_FOREIGN_DESC, 1081, error, "A descriptor of another connection.", "Use a descriptor allocated on the statement's connection.") \
    X(TLVX_OPTION_SCROLLABLE, 1082, error, "A cursor scrollability that the driver does not offer.", "Use SQL_NONSCROLLABLE or SQL_SCROLLABLE with a cursor type the driver lists.") \
    X(DESC_ERR_UNKNOWN_FIELD, 1083, error, "A descriptor field identifier the driver does not know.", "Use a field identifier of the ODBC reference.") \
    X(TLVX_OPTION_UNKNOWN, 1084, error, "An attribute, operation or handle type that the call does not take.", "Check the identifier against the ODBC reference.") \
    X(TLVX_OPTION_BAD_VALUE, 1085, error, "An invalid attribute value.", "Give a value the attribute takes.") \
    X(RES_NULL_NO_INDICATOR, 1086, error, "A NULL value read into a column or parameter bound without an indicator.", "Bind a length/indicator buffer.") \
    X(DESC_ERR_RECORD_RANGE, 1087, error, "A descriptor record number above the highest.", "Number records from 1 to SQL_DESC_COUNT.") \
    X(RES_UNKNOWN_ROW, 1088, error, "An invalid bookmark, or no current row.", "Fetch a row first; give a bookmark the result returned.") \
    X(CODE_LIKE_TOO_LONG, 1089, error, "LIKE over a text of more than 1 MB; the detail names the column.", "Compare a shorter text, e.g. {fn LEFT(column, n)}.") \
    X(CODE_NO_LATEST_RECORD, 1090, error, "@@identity read before the connection added a record.", "Read it after an INSERT.") \
    X(TLVX_ERR_EXCEPTION, 1091, error, "An unexpected failure inside the driver; the detail names the entry point.", "Report it with the call and the statement.") \
    X(CODE_NOT_GROUPED, 1092, error, "A selected column that is neither grouped nor inside an aggregate; the detail names it.", "Add it to GROUP BY, or wrap it in an aggregate.") \
    X(PARSE_TOO_DEEP, 1094, error, "Nesting deeper than the driver evaluates.", "Nest fewer expressions or subqueries.") \
    X(CODE_COLUMN_BESIDE_AGGREGATE, 1095, error, "A column beside an aggregate without GROUP BY; the detail names it.", "Add GROUP BY with the column, or wrap it in an aggregate.") \
    X(CODE_INVALID_TIMESTAMP_VALUE, 1096, error, "A timestamp that is no valid instant in a date function.", "Give a valid date and time.") \
    X(CODE_CONVERT_BINARY_TO_TEXT, 1097, error, "CONVERT of binary to text whose hexadecimal form is longer than the target.", "Convert to a longer text type.") \
    X(CODE_CONVERT_BIT, 1098, error, "No conversion to BIT: text that is not a whole number (CONVERT), or a BIT read into a C type that takes none.", "Give 0 or 1; read BIT as a number, text or SQL_C_BIT.") \
    X(CODE_CONVERT_BINARY_TO_BIT, 1099, error, "CONVERT of binary to BIT that is not 1 byte long.", "Convert one byte.") \
    X(CODE_CONVERT_BIT_TIME, 1100, error, "No conversion between BIT and a time: a BIT read as SQL_C_TIME, or CONVERT of a date or time to BIT.", "Read BIT as a number or text.") \
    X(CODE_CONVERT_BINARY_TO_C, 1101, error, "A binary value read into a C type that takes none.", "Read it as SQL_C_BINARY or SQL_C_CHAR.") \
    X(CODE_CONVERT_BINARY_TO_DATE, 1102, error, "CONVERT of binary to DATE that is not 6 bytes long.", "Convert a 6-byte DATE_STRUCT or a text.") \
    X(CODE_CONVERT_BINARY_TO_FLOAT, 1103, error, "CONVERT of binary to FLOAT or DOUBLE that is not 8 bytes long, or to DECIMAL whose text is no number.", "Convert a value of the target's size or a number text.") \
    X(CODE_CONVERT_BINARY_TO_INTEGER, 1104, error, "CONVERT of binary to INTEGER that is not 4 bytes long.", "Convert 4 bytes.") \
    X(CODE_CONVERT_BINARY_TO_REAL, 1105, error, "CONVERT of binary to REAL that is not 4 bytes long.", "Convert 4 bytes.") \
    X(CODE_CONVERT_BINARY_TO_SMALLINT, 1106, error, "CONVERT of binary to SMALLINT that is not 2 bytes long.", "Convert 2 bytes.") \
    X(CODE_CONVERT_TO_TIME, 1107, error, "CONVERT to TIME of binary that is not 6 bytes long, or of a long text or long binary value.", "Convert a 6-byte TIME_STRUCT or a short text.") \
    X(CODE_CONVERT_BINARY_TO_TIMESTAMP, 1108, error, "CONVERT of binary to TIMESTAMP that is not 16 bytes long.", "Convert a 16-byte TIMESTAMP_STRUCT or a text.") \
    X(CODE_CONVERT_BINARY_TO_TINYINT, 1110, error, "CONVERT of binary to TINYINT that is not 1 byte long.", "Convert one byte.") \
    X(CODE_CONVERT_DATE_TO_C, 1111, error, "A DATE read into a C type that takes no date.", "Read it as SQL_C_TYPE_DATE, SQL_C_TYPE_TIMESTAMP or SQL_C_CHAR.") \
    X(CODE_CONVERT_DATE_TO_NUMBER, 1112, error, "A DATE read into a numeric C type.", "Read it as a date, timestamp or text.") \
    X(CODE_CONVERT_DATE_TO_TIME, 1113, error, "A date converted to a time: a DATE read as SQL_C_TIME, a C date bound for a TIME parameter, or CONVERT of a date to TIME.", "Use a timestamp or a time value.") \
    X(CODE_CONVERT_FLOAT_TO_C, 1114, error, "A FLOAT or DOUBLE read into a C type that takes none.", "Read it as a number or text.") \
    X(CODE_CONVERT_FLOAT_TO_DATE, 1115, error, "A FLOAT or DOUBLE read as SQL_C_DATE.", "Read it as a number or text.") \
    X(CODE_CONVERT_FLOAT_TO_TIME, 1116, error, "A FLOAT or DOUBLE read as SQL_C_TIME.", "Read it as a number or text.") \
    X(CODE_CONVERT_FLOAT_TO_TIMESTAMP, 1117, error, "A FLOAT or DOUBLE read as SQL_C_TIMESTAMP.", "Read it as a number or text.") \
    X(CODE_CONVERT_INTEGER_TO_C, 1118, error, "An INTEGER read into a C type that takes none.", "Read it as a number or text.") \
    X(CODE_CONVERT_INTEGER_TO_DATE, 1119, error, "An INTEGER read as SQL_C_DATE.", "Read it as a number or text.") \
    X(CODE_CONVERT_INTEGER_TO_TIME, 1120, error, "An INTEGER read as SQL_C_TIME.", "Read it as a number or text.") \
    X(CODE_CONVERT_INTEGER_TO_TIMESTAMP, 1121, error, "An INTEGER read as SQL_C_TIMESTAMP.", "Read it as a number or text.") \
    X(CODE_CONVERT_NUMBER_TO_DATE, 1122, error, "A number converted to a DATE: a numeric C type bound for a date parameter, or CONVERT of a number to DATE.", "Pass a date, timestamp or text.") \
    X(CODE_CONVERT_TEXT_TO_DECIMAL, 1123, error, "CONVERT to DECIMAL or NUMERIC of a text that is no number.", "Convert a number text.") \
    X(CODE_CONVERT_NUMBER_TO_TIME_PARAMETER, 1124, error, "A numeric C type bound for a TIME parameter.", "Pass a time, timestamp or text.") \
    X(CODE_CONVERT_NUMBER_TO_TIMESTAMP_PARAMETER, 1125, error, "A numeric C type bound for a TIMESTAMP parameter.", "Pass a timestamp, date or text.") \
    X(CODE_CONVERT_REAL_TO_DATE, 1126, error, "A REAL read as SQL_C_DATE.", "Read it as a number or text.") \
    X(CODE_CONVERT_REAL_TO_TIME, 1127, error, "A REAL read as SQL_C_TIME.", "Read it as a number or text.") \
    X(CODE_CONVERT_REAL_TO_TIMESTAMP, 1128, error, "A REAL read as SQL_C_TIMESTAMP.", "Read it as a number or text.") \
    X(CODE_CONVERT_SMALLINT_TO_C, 1129, error, "A SMALLINT read into a C type that takes none.", "Read it as a number or text.") \
    X(CODE_CONVERT_TEXT_TO_C, 1130, error, "A text value read into a C type that takes none.", "Read it as SQL_C_CHAR, SQL_C_WCHAR or a number, date or time type.") \
    X(CODE_CONVERT_TIME_TO_C, 1131, error, "A TIME read into a C type that takes no time.", "Read it as SQL_C_TYPE_TIME, SQL_C_TYPE_TIMESTAMP or SQL_C_CHAR.") \
    X(CODE_CONVERT_TIME_TO_DATE, 1132, error, "A time converted to a date: a TIME read as SQL_C_DATE, a C time bound for a DATE parameter, or CONVERT of a time to DATE.", "Use a timestamp or a date value.") \
    X(CODE_CONVERT_DATE_TO_FLOAT, 1133, error, "A date or time converted to a floating or decimal number (CONVERT, or a C date or time bound for such a parameter).", "Pass or convert a number.") \
    X(CODE_CONVERT_DATE_TO_INTEGER, 1134, error, "CONVERT of a date or time to INTEGER.", "Take a part of it ({fn YEAR()}, {fn MONTH()} ...).") \
    X(CODE_CONVERT_TIME_TO_NUMBER, 1135, error, "A TIME read into a numeric C type.", "Read it as a time, timestamp or text.") \
    X(CODE_CONVERT_DATE_TO_REAL, 1136, error, "CONVERT of a date or time to REAL.", "Take a part of it ({fn YEAR()}, {fn HOUR()} ...).") \
    X(CODE_CONVERT_DATE_TO_SMALLINT, 1137, error, "CONVERT of a date or time to SMALLINT.", "Take a part of it ({fn YEAR()}, {fn MONTH()} ...).") \
    X(CODE_CONVERT_DATE_TO_DECIMAL_PARAMETER, 1138, error, "A C date or time bound for a NUMERIC or DECIMAL parameter.", "Pass a number.") \
    X(CODE_CONVERT_DATE_TO_TINYINT, 1139, error, "CONVERT of a date or time to TINYINT.", "Take a part of it ({fn MONTH()}, {fn DAYOFMONTH()} ...).") \
    X(CODE_CONVERT_TIMESTAMP_TO_NUMBER, 1140, error, "A TIMESTAMP read into a numeric C type.", "Read it as a timestamp, date, time or text.") \
    X(CODE_CONVERT_TIMESTAMP_TO_C, 1141, error, "A TIMESTAMP read into a C type that takes none.", "Read it as a timestamp, date, time or text.") \
    X(CODE_INVALID_DATE_VALUE, 1142, error, "A date that is no calendar day in a date function.", "Give a valid date.") \
    X(CONV_INVALID_TIMESTAMP, 1143, error, "An invalid timestamp value.", "Give a valid date and time.") \
    X(CODE_CONVERT_TEXT_TO_FLOAT, 1145, error, "CONVERT of a text that is no number to FLOAT or DOUBLE.", "Convert a number text.") \
    X(CODE_CONVERT_TEXT_TO_INTEGER, 1146, error, "CONVERT of a text that is no whole number to INTEGER.", "Convert a whole-number text.") \
    X(CODE_CONVERT_REAL, 1147, error, "No conversion to or from REAL: CONVERT of a text that is no number, or a REAL read into a C type that takes none.", "Convert a number text; read REAL as a number or text.") \
    X(CODE_CONVERT_TEXT_TO_SMALLINT, 1148, error, "CONVERT of a text that is no whole number to SMALLINT.", "Convert a whole-number text.") \
    X(CODE_CONVERT_NUMBER_TIME, 1149, error, "CONVERT of a number to TIME, or of a date or time to DECIMAL, NUMERIC or BIGINT.", "Convert through text, or take a part of the date.") \
    X(CODE_CONVERT_NUMBER_TO_TIMESTAMP, 1151, error, "CONVERT of a number to TIMESTAMP.", "Convert a timestamp text.") \
    X(CODE_CONVERT_TINYINT, 1153, error, "No conversion to or from TINYINT: CONVERT of a text that is no whole number, or a TINYINT read into a C type that takes none.", "Convert a whole-number text; read TINYINT as a number or text.") \
    X(CONV_BAD_HEX, 1154, error, "Invalid hexadecimal text.", "Give pairs of the digits 0-9 and A-F.") \
    X(CONV_INVALID_DATE, 1155, error, "An invalid date value.", "Give a valid calendar day.") \
    X(CODE_CONVERT_BIT_TO_DATE, 1156, error, "A BIT read as SQL_C_DATE.", "Read it as a number or text.") \
    X(CODE_CONVERT_BIT_TO_TIMESTAMP, 1157, error, "A BIT read as SQL_C_TIMESTAMP.", "Read it as a number or text.") \
    X(CODE_CONVERT_TINYINT_TO_DATE, 1158, error, "A TINYINT read as SQL_C_DATE.", "Read it as a number or text.") \
    X(CODE_CONVERT_TINYINT_TO_TIME, 1159, error, "A TINYINT read as SQL_C_TIME.", "Read it as a number or text.") \
    X(CODE_CONVERT_TINYINT_TO_TIMESTAMP, 1160, error, "A TINYINT read as SQL_C_TIMESTAMP.", "Read it as a number or text.") \
    X(CONV_INVALID_TIME, 1161, error, "An invalid time value.", "Give hours 0-23, minutes and seconds 0-59.") \
    X(CODE_CONVERT_SMALLINT_TO_DATE, 1162, error, "A SMALLINT read as SQL_C_DATE.", "Read it as a number or text.") \
    X(CODE_CONVERT_SMALLINT_TO_TIME, 1163, error, "A SMALLINT read as SQL_C_TIME.", "Read it as a number or text.") \
    X(CODE_CONVERT_SMALLINT_TO_TIMESTAMP, 1164, error, "A SMALLINT read as SQL_C_TIMESTAMP.", "Read it as a number or text.") \
    X(CONV_NULL_NO_CLEARED_FORM, 1165, error, "A NULL value for a target that has no cleared form.", "Bind an indicator, or give a value.")
// clang-format on

#define TLVX_DEFINE_CODE(name, code, severity, meaning, action) inline constexpr int name = code;
// Each row becomes one constant, for example inline constexpr int RES_NO_DATA = 1038; with the
// semicolon supplied by the macro. Being inline, the constants may be defined in each source that
// includes this header. They are plain ints in the global namespace, so a new row's name must not
// clash with another global name there. The numbers have gaps (1040 and 1070 have no row), so code
// must not count through them or use them as array indexes. A new row needs no other edit in this
// header: the severity switch below is generated from the same table.
TLVX_INTERNAL_CODES(TLVX_DEFINE_CODE)
#undef TLVX_DEFINE_CODE

// Success, as the code-returning functions give it.
inline constexpr int TLVX_OK = 0;

// What a call returns when it records a code: the table's third column.
enum class CodeSeverity {
    // Given for TLVX_OK alone; no row of the table uses it. A row that did would record a code and
    // still return SQL_SUCCESS, and an application that sees plain success has no reason to ask
    // for the diagnostic. The spelling of these enumerators matters: the table's third column is
    // placed behind CodeSeverity:: as it stands, so renaming one means changing the rows that use
    // it as well.
    none,     // 0: nothing recorded, SQL_SUCCESS
    // Covers two cases: the rows marked error, among them 999 for a failed service request, and
    // numbers that have no row. The second makes a forgotten row show up as a failed call and not
    // as a success. Where a step can be reported either way, choose by whether its work was done:
    // an application normally takes nothing from the output of a call that returned SQL_ERROR.
    error,    // SQL_ERROR
    // Used by 1002, 1063, 1064 and 1069. The recorded code is not 0 although the call succeeded,
    // so a test such as code != 0 does not tell failure from success; ask severityOf, or look at
    // the SQLRETURN. The ODBC macro SQL_SUCCEEDED is true for this result, so an application goes
    // on to use the data, for example the part of a value that fitted its buffer, and can read the
    // diagnostic to learn what was changed.
    warning,  // SQL_SUCCESS_WITH_INFO: the call did its work
    // Used by RES_NO_DATA (1038) alone. It is kept apart from error because fetch loops run until
    // SQL_NO_DATA: as an error, the normal end of a result would look like a failure, and as a
    // success the loop would not learn that it has to stop. SQL_SUCCEEDED is false for it, so
    // callers that have to tell the end from a failure must compare with SQL_NO_DATA itself.
    no_data,  // SQL_NO_DATA
};

// A code's severity; a number not in the table (a source that still returns
// its own) is an error.
constexpr CodeSeverity severityOf(int code) noexcept {
    // The cases come from the table, so the order of its rows has no effect here. Two rows with
    // the same number would give two equal case labels, which does not compile; the check in
    // base/internal_codes.cpp covers repeated names as well. The function is constexpr and reads
    // no state, so it can be used in a static_assert and called from several threads at once.
    switch (code) {
    // 0 has no row in the table, so it needs a case of its own; without it success would fall to
    // the default and be reported as an error. It is also the value that an ErrorRecord starts
    // with and that clearCode() puts back, so a record without a diagnostic maps to SQL_SUCCESS.
    // For the same reason no row may take the number 0: its label would repeat this one.
    case TLVX_OK: return CodeSeverity::none;
// Only the number and the severity of a row are used. Row 1038 turns into case 1038: return
// CodeSeverity::no_data; and row 1002 into one that returns warning. A severity that is misspelt
// or missing from the enum therefore stops the build and cannot turn into a wrong result. The
// severity words are ordinary macro arguments: a macro named error or warning that is defined
// before this header is included would replace them.
#define TLVX_SEVERITY_CASE(name, code, severity, meaning, action) \
    case code: return CodeSeverity::severity;
        // Puts one case per row into the switch. A number in one of the table's gaps, say 1040,
        // matches none of them and goes on to the default, so it comes back as an error. A warning
        // that is returned by its bare number thus needs its row here, or the call that did its
        // work would report SQL_ERROR.
        TLVX_INTERNAL_CODES(TLVX_SEVERITY_CASE)
#undef TLVX_SEVERITY_CASE
    default: return CodeSeverity::error;
    }
}

// The SQLRETURN of a call that records `code`: the one place that decides it.
constexpr SQLRETURN sqlReturnOf(int code) noexcept {
    // The choice is made on the severity and not on the code, so a new row of the table needs no
    // change here, while a new CodeSeverity value needs a case of its own. There is no default on
    // purpose of the fallback below: a value without a case leaves the switch and ends as
    // SQL_ERROR. Traced for 1069: severityOf gives warning, and the call returns
    // SQL_SUCCESS_WITH_INFO. Both set() families of base/error_record.h get their result here,
    // which keeps the recorded code and the returned value in agreement.
    switch (severityOf(code)) {
    // Reached for code 0 only, so set(0) on a record both empties its code and returns plain
    // success. The message and the detail are left as they were.
    case CodeSeverity::none: return SQL_SUCCESS;
    // The application is told to look for a diagnostic, so the code has to stay in the record
    // after the call returns; clearing it first would leave a warning with nothing to read.
    case CodeSeverity::warning: return SQL_SUCCESS_WITH_INFO;
    // This follows the code, not the kind of call. A function for which a missing row is a failure
    // has to record 1038 and then return SQL_ERROR itself, without passing on the value it gets
    // from here.
    case CodeSeverity::no_data: return SQL_NO_DATA;
    // Leaves the switch for the return at the end, so that errors and values without a case share
    // one exit.
    case CodeSeverity::error: break;
    }
    // Being last, this also gives the function a result on every path: an enum class variable can
    // hold a number that is none of its enumerators, and such a value matches no case above.
    return SQL_ERROR;
}
