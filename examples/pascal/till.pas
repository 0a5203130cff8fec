{ A till in Pascal: a payment and a query of it, each answer printed by field.

    fpc -Mdelphiunicode -k-rpath -k'$ORIGIN' till.pas     (Linux; -Mdelphi builds it too)

  The library is linked by name and looked for in the program's folder ($ORIGIN; on Windows
  the program's folder comes first anyway); it reads mis.ini from its own folder: that file
  names the gateway. Exit status: 0 when every step was answered "00", 1 when one was not.
  A library that cannot be found stops the program before it starts, as the system says. }
program till;

{$IFDEF FPC}
  {$codepage utf8}  { the literals below are UTF-8 text, whatever the build's locale }
{$ENDIF}

uses
{$IF DEFINED(FPC) AND DEFINED(UNIX)}
  cwstring,  { without it Free Pascal converts to GBK only ASCII, the rest becomes '?' }
{$IFEND}
  SysUtils, AbmcsCall;

const
  ResponseFields: array[0..10] of string = ('response code', '(fixed)', 'payment code',
    'amount (cents)', 'reference', '(fixed)', 'date', 'time', 'message', 'merchant',
    'terminal');
  PaymentCode = '281234567890123456';  { the code the customer's wallet shows, as scanned }
  { Chinese on purpose: the operator goes to the gateway as GBK, which the log shows. }
  Cashier: string = '收银员01';

type
  TFields = array of string;

{ Every field of the response ends with '|'; text after the last '|' is no field. }
function SplitFields(const response: string): TFields;
var
  start, i: Integer;
begin
  Result := nil;
  start := 1;
  for i := 1 to Length(response) do
    if response[i] = '|' then
    begin
      SetLength(Result, Length(Result) + 1);
      Result[High(Result)] := Copy(response, start, i - start);
      start := i + 1;
    end;
end;

function Run(const title, request: string; out fields: TFields): Boolean;
var
  response: string;
  status, i: Integer;
begin
  status := CallAbmcs(request, response);
  fields := SplitFields(response);
  WriteLn('--- ', title);
  WriteLn('request : ', request);
  WriteLn('returned: ', status);
  for i := 0 to High(fields) do
    if i <= High(ResponseFields) then
      WriteLn('  ', Format('%-15s', [ResponseFields[i]]), ' ', fields[i]);
  Result := (status = 0) and (Length(fields) > 0) and (fields[0] = '00');
  if not Result then
    WriteLn(ErrOutput, 'till: ', title, ': expected 0 and response code 00');
end;

var
  paid, queried: TFields;
begin
  { Fields: type, amount in cents, operator, terminal serial, order number or reference,
    counter, shop, payment code, channel; each ends with '|', the last one too. }
  if not Run('payment of 12.50', '1|1250|' + Cashier + '||ORDER0001|C01|SHOP01|' +
      PaymentCode + '|1|', paid) then
    Halt(1);
  if not Run('query of that payment', '9|0|' + Cashier + '||' + paid[4] + '|C01|',
      queried) then
    Halt(1);
end.
