# perl DBI (DBD::ODBC), which sizes its buffers from the description: a column
# created LONGVARCHAR reads back long, so a long value comes back whole.
use strict;
use warnings;
use DBI;
use Test::More;

system('/usr/bin/python3', '-c', "import sys; sys.path.insert(0, '$ENV{TOLVEX_SOURCE_DIR}/tests/support'); import qbemu; qbemu.reset()") == 0
    or die "emulator reset failed";

my $dbh = DBI->connect('dbi:ODBC:DSN=QBEmu', undef, undef, { RaiseError => 1, PrintError => 0, AutoCommit => 1 });
$dbh->do('create table "Letters bq8ptappx" (Subject varchar(40), Body longvarchar)');
my ($dbid) = $dbh->selectrow_array('select @@newdbid');
ok($dbid, 'table created');

my $sth = $dbh->prepare("select Subject, Body from $dbid");
$sth->execute;
cmp_ok($sth->{PRECISION}[1], '>', 255, 'the long column is described long');
is($sth->{PRECISION}[0], 40, 'the short one keeps its size');
$sth->finish;

my $body = join('', map { "line $_ of the letter\n" } 1 .. 500);
$dbh->do("insert into $dbid (Subject, Body) values (?, ?)", undef, 'long', $body);
my ($subject, $got) = $dbh->selectrow_array("select Subject, Body from $dbid");
is($subject, 'long', 'short value');
is($got, $body, 'the long value whole');

$dbh->disconnect;
done_testing();
